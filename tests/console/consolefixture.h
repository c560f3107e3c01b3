// Shared pieces of the console's tests: a program directory with the
// shipped database and artwork, a namespace of the test process's own (so
// that the console, its dialogs and the test's peers meet on the real
// "Global\\Ampwarden" channel and nobody else does), waiting while Qt's
// events flow, the message boxes taken by the test, and a running marker
// that plays the service being up.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/channels.h"
#include "gwconfig/configmessage.h"
#include "ovwnd/ovmsgwindow.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace consoletest {

inline std::string BuildBinDir() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/') + 1);
}

// AMPWARDEN_HOME with the database, the pictures and the icons of the build
// (artwork = false leaves the pictures out), markers in a directory of its
// own, and a namespace of this process's own.
class ConsoleHome : public ProgramHome {
public:
    explicit ConsoleHome(bool artwork = true) : ProgramHome("console") {
        UseOwnNamespace("t_console_");
        namespace fs = std::filesystem;
        std::error_code error;
        fs::copy_file(BuildBinDir() + "gridwarden.mdb", file("gridwarden.mdb"), error);
        fs::create_directory(file("run"), error);
        setenv("AMPWARDEN_RUNTIME_DIR", file("run").c_str(), 1);
        if (artwork) {
            for (const auto& entry : fs::directory_iterator(BuildBinDir())) {
                const std::string ext = entry.path().extension().string();
                if (ext == ".gif" || ext == ".png") {
                    fs::copy_file(entry.path(), file(entry.path().filename().string()), error);
                }
            }
            fs::copy(BuildBinDir() + "icons", file("icons"), fs::copy_options::recursive, error);
        }
    }
    ~ConsoleHome() { unsetenv("AMPWARDEN_RUNTIME_DIR"); }
    void Settings(const std::string& text) const { WriteText(file("ampwarden.ini"), text); }
};

// Handles Qt's events until done() holds or timeoutMs passed.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = awtest::kPatienceMs) {
    return awtest::Eventually(done, timeoutMs, [] { COvMsgWindow::DispatchPending(10); });
}

inline void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        COvMsgWindow::DispatchPending(10);
    }
}

// The console's quit ends the application (QCoreApplication::exit), and
// until the application's own loop has run again every modal run of this
// thread would end at once: a test that goes on after a quit lets it run.
inline void AfterQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The message boxes of the dialogs and the console, taken while this lives:
// each text is kept, a question is answered as told.
class Boxes {
public:
    explicit Boxes(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        SetConfigMessageSink(
            [this, answer](QWidget*, const QString& text, ConfigMessageKind, const QString&) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_texts.push_back(text.toStdString());
                return answer;
            });
    }
    ~Boxes() { SetConfigMessageSink({}); }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    std::string Last() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts.empty() ? std::string() : m_texts.back();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

}  // namespace consoletest
