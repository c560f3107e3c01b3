// The window-message event.
#include "gwconfig/configevents.h"

CWindowMessageEvent::CWindowMessageEvent(UINT message, QString text)
    : QEvent(Type()), m_message(message), m_text(std::move(text)) {}

QEvent::Type CWindowMessageEvent::Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
