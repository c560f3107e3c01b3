// Shared pieces of the session agent's tests: a Qt application, a program
// directory with the shipped database (warning definitions of the test's
// choosing), a channel of each test's own with a peer that plays the
// service and the warning engine, and a view that records what the agent
// shows.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "awsevui/agentview.h"
#include "contracts/ovlmsg.h"
#include "ovdb/ovdb.h"
#include "ovwnd/ovmsgwindow.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace agenttest {

inline std::string BuildBinDir() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/') + 1);
}

inline std::string TestChannel() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Test\\") + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(getpid());
}

// One row of t_warndef.
struct Definition {
    int event;
    int type;  // 4 sound, 6 pop-up
    const char* user;
    const char* target;
    const char* desc;
    int active = 1;
};

// The program directory (AMPWARDEN_HOME) with the shipped database, whose
// warning definitions are replaced by the given rows.
class AgentHome : public ProgramHome {
public:
    explicit AgentHome(const std::vector<Definition>& definitions = {}, bool database = true)
        : ProgramHome("agent") {
        if (!database) {
            return;
        }
        std::error_code error;
        std::filesystem::copy_file(BuildBinDir() + "gridwarden.mdb", file("gridwarden.mdb"), error);
        m_ok = !error;
        COvDB db;
        const std::string connection =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file("gridwarden.mdb");
        m_ok = m_ok && db.Connect(connection.c_str()) == 1 &&
               db.ExecuteSQL("DELETE * FROM t_warndef") != 0;
        for (const Definition& d : definitions) {
            const std::string sql =
                "INSERT INTO t_warndef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
                "wd_userid, wd_active) VALUES (" +
                std::to_string(d.event) + ", " + std::to_string(d.type) + ", '" +
                COvDB::EscapeText(d.user) + "', '" + COvDB::EscapeText(d.target) + "', '" +
                COvDB::EscapeText(d.desc) + "', '', 0, " + std::to_string(d.active) + ")";
            m_ok = m_ok && db.ExecuteSQL(sql.c_str()) != 0;
        }
    }
    bool ready() const { return ok() && m_ok; }

private:
    bool m_ok = true;
};

// Another member of the channel; keeps every group it receives.
class Peer : public COvLMsg {
public:
    ~Peer() override { LeaveEngine(); }
    bool Join(const std::string& channel) {
        return InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
        m_changed.notify_all();
    }
    // Sends id = value (an int) alone.
    bool Send(UINT id, int value) {
        COvfDataGroup group;
        group.Add(value, id);
        return SendMsg(group, 0) != 0;
    }
    // Waits until a group received holds id = value.
    bool WaitFor(UINT id, int value, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const COvfDataGroup& g : m_groups) {
                int i = g.GetIndex(id);
                if (i >= 0 && g.GetAt(i).Get_int() == value) {
                    return true;
                }
            }
            return false;
        });
    }
    // How many groups received hold id.
    int Count(UINT id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const COvfDataGroup& g : m_groups) {
            n += g.GetIndex(id) >= 0 ? 1 : 0;
        }
        return n;
    }
    bool Received(UINT id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const COvfDataGroup& g : m_groups) {
            if (g.GetIndex(id) >= 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<COvfDataGroup> m_groups;
};

// Dispatches the calling thread's events until done() or timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = awtest::kPatienceMs) {
    return awtest::Eventually(done, timeoutMs, [] {
        COvMsgWindow::DispatchPending(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
}

// Dispatches events for ms (to see that something does NOT happen).
inline void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        COvMsgWindow::DispatchPending(10);
    }
}

// Records what the agent shows.
class RecordingView : public IAgentView {
public:
    struct Opened {
        int seconds;
        UINT event;
        std::string name;
    };
    std::vector<Opened> opened;
    std::vector<CCountdown::TickResult> ticks;
    int closed = 0;
    int hidden = 0;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;
    int popupShown = 0;
    std::vector<bool> popupCreated;
    int logShown = 0;
    int logRowsChanged = 0;
    // The tray's icon names, blinking and tool tips, each as it changed.
    std::vector<std::string> trayIcons;
    std::vector<bool> trayAlerts;
    std::vector<std::string> trayTips;
    int unhidden = 0;
    std::vector<std::string> documents;
    int abouts = 0;
    int quits = 0;
    bool tray = false;

    bool CreateTray(const std::string&) override { return tray; }
    void ShowTrayPower(const CTrayPower& power) override {
        if (trayIcons.empty() || trayIcons.back() != power.IconName()) {
            trayIcons.push_back(power.IconName());
        }
        if (trayAlerts.empty() ? power.Alert() : trayAlerts.back() != power.Alert()) {
            trayAlerts.push_back(power.Alert());
        }
        if (trayTips.empty() || trayTips.back() != power.ToolTip()) {
            trayTips.push_back(power.ToolTip());
        }
    }
    void CountdownUnhidden() override { ++unhidden; }
    void OpenDocument(const std::string& path) override { documents.push_back(path); }
    void CountdownOpened(const CCountdown& c) override {
        opened.push_back({c.Seconds(), c.Event(), c.EventName()});
        ticks.clear();
    }
    void CountdownTicked(const CCountdown::TickResult& t) override { ticks.push_back(t); }
    void CountdownHidden() override { ++hidden; }
    void CountdownClosed() override { ++closed; }
    void PopupCreated(bool exists) override { popupCreated.push_back(exists); }
    void PopupShown() override { ++popupShown; }
    void WarningLogShown() override { ++logShown; }
    void WarningLogRowsChanged() override { ++logRowsChanged; }
    bool Confirm(const std::string& q) override {
        questions.push_back(q);
        return answer;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowAbout() override { ++abouts; }
    void Quit() override { ++quits; }
};

inline void EnsureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "awsevui_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

}  // namespace agenttest
