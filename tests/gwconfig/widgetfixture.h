// What the offscreen widget tests of the dialogs share: a sound file, the
// message boxes and file dialogs answered by the test (each text a person
// would have seen kept), a modal dialog acted on once it runs, a member of
// the dialogs' channel that records what they send, and the event loop run
// until something holds.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/channels.h"
#include "contracts/ovlmsg.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/filechooser.h"
#include "gwconfig/testaddressprompt.h"
#include "support/eventually.h"

namespace gwtest {

// A second of a 16-bit mono wave at 8 kHz: a sound file that plays.
inline std::string Wave() {
    auto put16 = [](std::string& out, unsigned v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    std::string samples;
    for (int i = 0; i < 8000; ++i) {
        put16(samples, static_cast<unsigned>((i * 397) & 0xffff));
    }
    std::string w = "RIFF";
    put16(w, 36 + samples.size());
    put16(w, 0);
    w += "WAVEfmt ";
    for (unsigned v : {16u, 0u, 1u, 1u, 8000u, 0u, 16000u, 0u, 2u, 16u}) {
        put16(w, v);
    }
    w += "data";
    put16(w, samples.size());
    put16(w, 0);
    return w + samples;
}

// Runs the event loop until done() holds or timeoutMs passed.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = awtest::kPatienceMs) {
    return awtest::Eventually(done, timeoutMs,
                              [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// The message boxes a person would have seen, answered with answer.
class CMessages {
public:
    CMessages() {
        SetConfigMessageSink(
            [this](QWidget*, const QString& text, ConfigMessageKind kind, const QString&) {
                texts.push_back(text.toStdString());
                return kind == ConfigMessageKind::kQuestion ? answer : QMessageBox::Ok;
            });
    }
    ~CMessages() { SetConfigMessageSink({}); }
    std::string Last() const { return texts.empty() ? std::string() : texts.back(); }

    std::vector<std::string> texts;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// The file dialogs and address prompts, answered with the next of answers.
class CChooser {
public:
    CChooser() {
        SetFileChooserSink([this](QWidget*, FileChoice, const QString& folder, const QString&) {
            folders.push_back(folder.toStdString());
            return QString::fromStdString(file);
        });
        SetTestAddressSink(
            [this](const QString&, const QString&) { return QString::fromStdString(address); });
    }
    ~CChooser() {
        SetFileChooserSink({});
        SetTestAddressSink({});
    }
    std::string file;
    std::string address;
    std::vector<std::string> folders;
};

// Acts on the next modal dialog of type T once its exec runs.
template <typename T>
void OnNextModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Another member of the dialogs' channel: what they sent, group by group.
class CChannelPeer : public COvLMsg {
public:
    ~CChannelPeer() override { LeaveEngine(); }
    bool Join() { return InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128) != 0; }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
    }
    std::vector<COvfDataGroup> Groups() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_groups;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.clear();
    }
    // The last item of each group received, in order (the closing items).
    std::string Closings() {
        std::string out;
        for (const COvfDataGroup& g : Groups()) {
            out += (out.empty() ? "" : " ") + std::to_string(g.GetID(g.GetSize() - 1));
        }
        return out;
    }
    bool Got(UINT id) {
        for (const COvfDataGroup& g : Groups()) {
            if (g.GetIndex(id) >= 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<COvfDataGroup> m_groups;
};

}  // namespace gwtest
