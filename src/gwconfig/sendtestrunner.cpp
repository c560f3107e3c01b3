// Test sends off the GUI thread.
#include "gwconfig/sendtestrunner.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfigstrings.h"

CSendTestRunner::CSendTestRunner(QWidget* owner) : QObject(owner), m_owner(owner) {}

CSendTestRunner::~CSendTestRunner() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_running) {
        QApplication::restoreOverrideCursor();
    }
}

bool CSendTestRunner::Start(const QString& channel, std::function<SendTestResult()> send) {
    return Start(channel, [send = std::move(send)](std::string*) { return send(); });
}

bool CSendTestRunner::Start(const QString& channel,
                            std::function<SendTestResult(std::string* why)> send) {
    if (m_running) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_running = true;
    m_channel = channel;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_thread = std::thread([this, send = std::move(send)] {
        std::string why;
        const int result = static_cast<int>(send(&why));
        // Back on the GUI thread; the destructor joins before this object
        // goes, so the queued call always finds it.
        QMetaObject::invokeMethod(
            this, [this, result, why] { Done(result, why); }, Qt::QueuedConnection);
    });
    return true;
}

void CSendTestRunner::Done(int result, const std::string& why) {
    m_running = false;
    QApplication::restoreOverrideCursor();
    const std::string words = SendTestResultText(static_cast<SendTestResult>(result));
    QString text = QString::fromStdString(
        FormatConfigText(kStrTestResult, m_channel.toUtf8().constData(), words.c_str()));
    if (!why.empty()) {
        text += "\n\n" + QString::fromStdString(why);
    }
    emit finished(result);
    ShowConfigMessage(m_owner, text,
                      result == 0 ? ConfigMessageKind::kInformation : ConfigMessageKind::kWarning);
}
