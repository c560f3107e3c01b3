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
        const int result = static_cast<int>(send());
        // Back on the GUI thread; the destructor joins before this object
        // goes, so the queued call always finds it.
        QMetaObject::invokeMethod(
            this, [this, result] { Done(result); }, Qt::QueuedConnection);
    });
    return true;
}

void CSendTestRunner::Done(int result) {
    m_running = false;
    QApplication::restoreOverrideCursor();
    const std::string words = SendTestResultText(static_cast<SendTestResult>(result));
    const QString text = QString::fromStdString(
        FormatConfigText(kStrTestResult, m_channel.toUtf8().constData(), words.c_str()));
    emit finished(result);
    ShowConfigMessage(m_owner, text,
                      result == 0 ? ConfigMessageKind::kInformation : ConfigMessageKind::kWarning);
}
