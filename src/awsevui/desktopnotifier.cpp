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

void CDesktopNotifier::Notify(const QString& summary, const QString& body, bool critical) {
    Send(summary, body, critical, {}, 0, false);
}

void CDesktopNotifier::NotifyCountdown(const QString& summary, const QString& body, bool critical,
                                       const QString& refuseLabel) {
    m_closeWhenAnswered = false;
    Send(summary, body, critical, {QString::fromLatin1(kRefuseAction), refuseLabel}, m_countdownId,
         true);
}

void CDesktopNotifier::CloseCountdown() {
    if (m_countdownPending) {
        m_closeWhenAnswered = true;  // closed once its id is known
        return;
    }
    if (m_countdownId == 0) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << m_countdownId;
    m_countdownId = 0;
    QDBusConnection::sessionBus().asyncCall(call, m_timeoutMs);
}

void CDesktopNotifier::Send(const QString& summary, const QString& body, bool critical,
                            const QStringList& actions, uint replaces, bool countdown) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!m_toldMissing) {
            m_toldMissing = true;
            InitWatch(kModule, kWatchWarning);
            Watch("no session bus: desktop notifications off, the agent's windows show everything");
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
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, countdown](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (countdown) {
                    m_countdownPending = false;
                }
                if (reply.isError()) {
                    if (m_available || !m_toldMissing) {
                        InitWatch(kModule, kWatchWarning);
                        Watch(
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
                    InitWatch(kModule, kWatchProgress);
                    Watch("the desktop's notification server answers again");
                }
                m_available = true;
                ++m_answered;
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
}
