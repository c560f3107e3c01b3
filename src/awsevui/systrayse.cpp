// The agent's tray icon.
#include "awsevui/systrayse.h"

void CSysTraySE::OnLButtonUp(UINT, QPoint) {
    if (m_onClick) {
        m_onClick();
    }
}
