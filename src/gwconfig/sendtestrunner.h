// CSendTestRunner: runs one test send (sendtest.h) off the GUI thread, so
// that the dialog stays alive while a mail server takes its time, and then
// shows the result in words ("Test Email: Send success"). One at a time per
// page; the page's button is disabled meanwhile. Destroying the runner
// waits for a send that is still running.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <thread>

#include "contracts/export.h"
#include "gwconfig/sendtest.h"

class QWidget;

class AW_EXPORT CSendTestRunner : public QObject {
    Q_OBJECT
public:
    // owner: the page whose message box shows the result.
    explicit CSendTestRunner(QWidget* owner);
    ~CSendTestRunner() override;

    // false while a send runs. channel: the tab's label, for the message.
    bool Start(const QString& channel, std::function<SendTestResult()> send);
    // The same for a sender that says why it failed: the reason goes under
    // the result in the message.
    bool Start(const QString& channel, std::function<SendTestResult(std::string* why)> send);
    bool Running() const { return m_running; }

signals:
    void finished(int result);

private:
    void Done(int result, const std::string& why);

    QPointer<QWidget> m_owner;
    QString m_channel;
    std::thread m_thread;
    bool m_running = false;
};
