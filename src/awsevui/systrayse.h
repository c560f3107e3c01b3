// CSysTraySE: the agent's tray icon: COvSysTray whose single left click is
// handed to the owner (it brings a hidden countdown back); the right click
// shows the menu and the double-click runs its first command, as always.
#pragma once

#include <functional>

#include "contracts/export.h"
#include "ovgui/ovsystray.h"

class AW_EXPORT CSysTraySE : public COvSysTray {
public:
    void SetClickHandler(std::function<void()> handler) { m_onClick = std::move(handler); }

    void OnLButtonUp(UINT id, QPoint point) override;

private:
    std::function<void()> m_onClick;
};
