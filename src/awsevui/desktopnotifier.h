// CDesktopNotifier: the desktop's notifications (org.freedesktop.
// Notifications on the session bus) beside the agent's windows: every
// pop-up warning, network message and power-off report, and the countdown
// with a "Do not shutdown this computer" action. Crisis events go out with
// critical urgency.
//
// Calls never wait: each goes out asynchronously and its answer comes
// within a few seconds or counts as none. Without a server, or with one
// that does not answer, the agent's windows alone are used: one log line
// says so, and notifications are tried again after a minute (a server may
// start later). Lives on the GUI thread.
#pragma once

#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "contracts/export.h"

class AW_EXPORT CDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The action key of the countdown's refusal.
    static constexpr const char* kRefuseAction = "refuse";

    explicit CDesktopNotifier(QObject* parent = nullptr);
    ~CDesktopNotifier() override;

    // A notification; critical gives urgency 2, else 1. key (an event, 0
    // none) names it for Withdraw.
    void Notify(const QString& summary, const QString& body, bool critical, uint key = 0);
    // Takes away the notifications given with key (also those whose
    // answer has not come yet): their condition has cleared.
    void Withdraw(uint key);
    // The countdown's notification, replacing the last one of the
    // countdown (so that a restarted countdown shows once).
    void NotifyCountdown(const QString& summary, const QString& body, bool critical,
                         const QString& refuseLabel);
    // Takes the countdown's notification away.
    void CloseCountdown();

    // The user chose the refusal in the countdown's notification.
    void SetRefuseHandler(std::function<void()> handler) { m_onRefuse = std::move(handler); }

    // For the log and tests: whether the last call was answered, how many
    // were, and the id of the countdown's notification (0: none).
    bool Available() const { return m_available; }
    int AnsweredCount() const { return m_answered; }
    uint CountdownId() const { return m_countdownId; }
    // How long an answer is waited for (tests shorten it).
    void SetReplyTimeoutMs(int ms) { m_timeoutMs = ms; }

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnClosed(uint id, uint reason);

private:
    void Send(const QString& summary, const QString& body, bool critical,
              const QStringList& actions, uint replaces, bool countdown, uint key);
    void Close(uint id);
    bool Suspended() const;
    void Connect();

    std::function<void()> m_onRefuse;
    bool m_connected = false;
    bool m_available = true;
    bool m_toldMissing = false;
    long long m_retryAtMs = 0;
    int m_answered = 0;
    int m_timeoutMs = 3000;
    uint m_countdownId = 0;
    bool m_countdownPending = false;
    bool m_closeWhenAnswered = false;
    // The notifications given with a key, those still waiting for their
    // id, and the keys withdrawn while some were waiting.
    QMultiHash<uint, uint> m_byKey;
    QHash<uint, int> m_pendingByKey;
    QSet<uint> m_withdrawWhenAnswered;
};
