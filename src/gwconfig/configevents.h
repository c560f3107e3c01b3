// The window messages between the configuration dialogs and their host, as
// Qt events: WM_CONFIG_SAVED goes to the host's window once the System
// Setting dialog has saved every page; WM_SEARCH_RESULT carries one address
// that the UPS module found to the window titled "Search UPS in network".
#pragma once

#include <QEvent>
#include <QString>

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr UINT WM_CONFIG_SAVED = 2028;
inline constexpr UINT WM_SEARCH_RESULT = 2029;

class AW_EXPORT CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(UINT message, QString text = QString());

    // The event type of every window message.
    static QEvent::Type Type();

    UINT Message() const { return m_message; }
    const QString& Text() const { return m_text; }

private:
    UINT m_message;
    QString m_text;
};
