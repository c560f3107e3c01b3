// Desktop notifications over QtDBus.
#include "awsevui/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QVariantMap>

#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwSevUI";
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
constexpr long long kRetryMs = 60'000;

long long NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

CDesktopNotifier::CDesktopNotifier(QObject* parent) : QObject(parent) {}

CDesktopNotifier::~CDesktopNotifier() = default;

void CDesktopNotifier::Connect() {
    if (m_connected) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, "NotificationClosed", this,
                SLOT(OnClosed(uint, uint)));
    m_connected = true;
}

bool CDesktopNotifier::Suspended() const {
    return !m_available && NowMs() < m_retryAtMs;
}

void CDesktopNotifier::Notify(const QString& summary, const QString& body, bool critical,
                              uint key) {
    Send(summary, body, critical, {}, 0, false, key);
}

void CDesktopNotifier::Withdraw(uint key) {
    if (key == 0) {
        return;
    }
    const QList<uint> ids = m_byKey.values(key);
    m_byKey.remove(key);
    for (uint id : ids) {
        Close(id);
    }
    if (m_pendingByKey.value(key) > 0) {
        m_withdrawWhenAnswered.insert(key);
    }
}

void CDesktopNotifier::Close(uint id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << id;
    QDBusConnection::sessionBus().asyncCall(call, m_timeoutMs);
}

void CDesktopNotifier::NotifyCountdown(const QString& summary, const QString& body, bool critical,
                                       const QString& refuseLabel) {
    m_closeWhenAnswered = false;
    Send(summary, body, critical, {QString::fromLatin1(kRefuseAction), refuseLabel}, m_countdownId,
         true, 0);
}

void CDesktopNotifier::CloseCountdown() {
    if (m_countdownPending) {
        m_closeWhenAnswered = true;  // closed once its id is known
        return;
    }
    if (m_countdownId == 0) {
        return;
    }
    const uint id = m_countdownId;
    m_countdownId = 0;
    Close(id);
}

void CDesktopNotifier::Send(const QString& summary, const QString& body, bool critical,
                            const QStringList& actions, uint replaces, bool countdown, uint key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!m_toldMissing) {
            m_toldMissing = true;
            WatchLine(
                kModule, kWatchWarning,
                "no session bus: desktop notifications off, the agent's windows show everything");
        }
        m_available = false;
        return;
    }
    if (Suspended()) {
        return;
    }
    Connect();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("AwSevUI"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    call << QStringLiteral("Ampwarden") << replaces << QStringLiteral("dialog-warning") << summary
         << body << actions << hints << (critical ? 0 : -1);
    if (countdown) {
        m_countdownPending = true;
    }
    if (key != 0) {
        ++m_pendingByKey[key];
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, countdown, key](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (countdown) {
                    m_countdownPending = false;
                }
                bool withdrawn = false;
                if (key != 0) {
                    withdrawn = m_withdrawWhenAnswered.contains(key);
                    if (--m_pendingByKey[key] <= 0) {
                        m_pendingByKey.remove(key);
                        m_withdrawWhenAnswered.remove(key);
                    }
                }
                if (reply.isError()) {
                    if (m_available || !m_toldMissing) {
                        WatchLine(
                            kModule, kWatchWarning,
                            "the desktop's notification server did not answer (%s): the agent's "
                            "windows alone are used, notifications are tried again in a minute",
                            reply.error().name().toUtf8().constData());
                    }
                    m_toldMissing = true;
                    m_available = false;
                    m_retryAtMs = NowMs() + kRetryMs;
                    return;
                }
                if (!m_available) {
                    WatchLine(kModule, kWatchProgress,
                              "the desktop's notification server answers again");
                }
                m_available = true;
                ++m_answered;
                if (key != 0) {
                    if (withdrawn) {
                        Close(reply.value());
                    } else {
                        m_byKey.insert(key, reply.value());
                    }
                }
                if (countdown) {
                    m_countdownId = reply.value();
                    if (m_closeWhenAnswered) {
                        m_closeWhenAnswered = false;
                        CloseCountdown();
                    }
                }
            });
}

void CDesktopNotifier::OnActionInvoked(uint id, const QString& key) {
    if (id != 0 && id == m_countdownId && key == QLatin1String(kRefuseAction) && m_onRefuse) {
        m_onRefuse();
    }
}

void CDesktopNotifier::OnClosed(uint id, uint) {
    if (id != 0 && id == m_countdownId) {
        m_countdownId = 0;
    }
    for (auto it = m_byKey.begin(); it != m_byKey.end();) {
        it = it.value() == id ? m_byKey.erase(it) : std::next(it);
    }
}
