// The real service on the UPS simulator, for the end-to-end tests that
// follow a road through it: upssim plays the UPS on a pseudo-terminal,
// AwService (with its warning engine and UPS module) watches it, Powerdown
// records its request, and a member of the channel watches what goes by.
// Also another program's exclusive lock on the database.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "contracts/events.h"
#include "contracts/items.h"
#include "e2efixture.h"
#include "gwwarn/warnresultlog.h"
#include "ovdb/ovdb.h"

namespace e2e {

inline constexpr int kCom = 9;

// A member that watches the channel and notes, when the service's 2048
// comes, whether the power-off had been requested by then.
class CWatcher : public upssim::Peer {
public:
    std::string powerFile;
    std::atomic<int> quits{0};
    std::atomic<bool> powerBeforeQuit{false};
    void OnReceive(COvfDataGroup* group, UINT flags) override {
        if (group->GetIndex(kItemCmdQuit) >= 0) {
            powerBeforeQuit = FileExists(powerFile);
            ++quits;
        }
        upssim::Peer::OnReceive(group, flags);
    }
};

class ServiceOnSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        m_watcher.powerFile = m_home.PowerFile();
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
    }

    // The UPS on the simulator, a mains-failure shutdown after that many
    // minutes that turns the UPS off, pop-up warnings, event recording;
    // extra lines go into CONFIG, CRISIS and POWER, tail after everything.
    std::string Settings(int delayMinutes, const std::string& config = "",
                         const std::string& power = "", const std::string& tail = "",
                         const std::string& crisis = "") const {
        return "[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
               "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) + "\n" + config +
               "[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=" + std::to_string(delayMinutes) +
               "\n" + crisis + "[POWER]\niscloseups=1\n" + power +
               "[WARNING]\niswindow=1\nissound=0\nscantime=1\n"
               "[RECORD]\nisaffair=1\n" +
               tail;
    }

    // The service, with its watch log in a file, until it found the UPS and
    // monitors it (unless told not to wait).
    void StartService(bool waitForUps = true) {
        WriteText(m_home.File("AwService_OvDebug.ini"),
                  "[AwService.exe]\nLEVEL=200\nFILE_NAME=" + m_home.File("service.log") + "\n");
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_GT(m_service->Pid(), 0);
        if (!waitForUps) {
            return;
        }
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << "the UPS was found: " << ReadText(m_home.File("service.out"));
        // The warning engine is up too: a change from now on is one it sees.
        ASSERT_TRUE(Eventually([&] { return ServiceLogHas("status: monitoring"); }, 20000))
            << ReadText(m_home.File("service.out"));
    }

    bool ServiceLogHas(const std::string& text) const {
        return ReadText(m_home.File("service.log")).find(text) != std::string::npos;
    }

    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : CWarnResultLog(m_home.File("Ampwarden.log")).Read()) {
            texts.push_back(r.text);
        }
        return texts;
    }

    bool EventRecorded(int event) {
        COvDB db;
        if (db.Connect(
                ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.File("gridwarden.mdb"))
                    .c_str()) == 0 ||
            db.Open(("select e_id from T_Event where et_id=" + std::to_string(event)).c_str()) ==
                0) {
            return false;
        }
        db.MoveFirst();
        return db.IsEof() == 0;
    }

    // Ends the service as systemctl stop does: its quit, then exit 0.
    void StopService() {
        const int quits = m_watcher.quits.load();
        m_service->Signal(SIGTERM);
        int status = m_service->Wait(30000);
        ASSERT_NE(status, -1) << "the service did not end on SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(Eventually([&] { return m_watcher.quits.load() == quits + 1; }, 5000));
        ASSERT_FALSE(LogTexts().empty());
        EXPECT_EQ(LogTexts().back(), "Log out software");
    }

    CHome m_home;
    upssim::Simulator m_sim;
    CWatcher m_watcher;
    std::unique_ptr<CProgram> m_service;
};

inline bool HasText(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts) {
        if (t.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Another program's exclusive lock on the database, held by a process of
// its own (Debian's python3 and its sqlite3 module) until Release.
class CDatabaseLock {
public:
    explicit CDatabaseLock(const std::string& file) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const char* script =
            "import sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "db.execute('BEGIN EXCLUSIVE')\n"
            "print('locked', flush=True)\n"
            "sys.stdin.read()\n"
            "db.execute('ROLLBACK')\n";
        std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>("-c"),
                                   const_cast<char*>(script), const_cast<char*>(file.c_str()),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_hold = in[1];
        char reply[16] = {};
        m_locked = m_pid > 0 && read(out[0], reply, sizeof reply - 1) > 0 &&
                   std::string(reply).rfind("locked", 0) == 0;
        // Open until the end: the rest of its line must not meet a closed pipe.
        m_reply = out[0];
    }
    ~CDatabaseLock() { Release(); }
    bool Locked() const { return m_locked; }
    // Ends the transaction and the process.
    void Release() {
        if (m_hold >= 0) {
            close(m_hold);
            m_hold = -1;
        }
        if (m_reply >= 0) {
            close(m_reply);
            m_reply = -1;
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    static constexpr const char* kPython = "/usr/bin/python3";
    pid_t m_pid = -1;
    int m_hold = -1;
    int m_reply = -1;
    bool m_locked = false;
};

}  // namespace e2e
