// Guards the service shell: the command words and their printed texts, the
// unit that install writes (checked by systemd's own verifier and enabled
// with systemctl in a private root, never on this machine), start and stop
// through systemctl (a stand-in script: no systemd runs here) and without
// systemd, and SIGTERM turned into the stop event.
#include "ovshell/ovsyssrv.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ovshell/systemdunit.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace {

// What the shell printed.
class CCapture {
public:
    CCapture() : m_file(tmpfile()) {}
    ~CCapture() { fclose(m_file); }
    FILE* File() { return m_file; }
    std::string Text() {
        fflush(m_file);
        rewind(m_file);
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, m_file)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    FILE* m_file;
};

int RunShell(COvSysSrv& shell, std::vector<const char*> args) {
    args.insert(args.begin(), "AwTest");
    return shell.InitInstance(static_cast<int>(args.size()), args.data());
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

using awtest::Eventually;

TEST(ServiceShell, HelpWordsPrintTheUsageWithTheFiveLinesAndEndTheProgram) {
    for (const char* word : {"help", "?", "--help", "-h"}) {
        SCOPED_TRACE(word);
        CCapture out;
        COvSysSrv shell("AwTest");
        shell.AddCommand({"status"}, "status:  how it goes", [] { return 3; });
        shell.SetOutput(out.File());
        EXPECT_EQ(RunShell(shell, {word}), 0);
        EXPECT_EQ(shell.ExitStatus(), 0);
        EXPECT_EQ(out.Text(), shell.Usage());
        EXPECT_NE(out.Text().find("Parm Help:\ninstall: Install service\nremove:  remove service\n"
                                  "start:   start service\nstop:    stop service\n"
                                  "status:  how it goes\n"),
                  std::string::npos)
            << out.Text();
    }
}

// Words are matched whole and with their case: "uninstall" is no
// "install", "-services" no "-service"; any word not in the table, or a
// second word, ends the program with status 2 and the usage on standard
// error, and runs nothing.
TEST(ServiceShell, OnlyExactWordsRunAndOthersAreRefused) {
    TempDir root("unit");
    ASSERT_TRUE(root.ok());
    for (std::vector<const char*> args :
         std::vector<std::vector<const char*>>{{"uninstall"},
                                               {"INSTALL"},
                                               {"Install"},
                                               {"install "},
                                               {"reinstall"},
                                               {"-services"},
                                               {"--service"},
                                               {"-verbose"},
                                               {"/?"},
                                               {"--hel"},
                                               {"install", "now"},
                                               {"-service", "install"},
                                               {"status", "start"}}) {
        SCOPED_TRACE(args.front() + std::string(args.size() > 1 ? " ..." : ""));
        CCapture out;
        CCapture err;
        int ran = 0;
        COvSysSrv shell("AwTest");
        shell.SetUnitRoot(root.path());
        shell.AddCommand({"status"}, "status:  how it goes", [&ran] { return ++ran; });
        shell.SetOutput(out.File(), err.File());
        EXPECT_EQ(RunShell(shell, args), 0);
        EXPECT_EQ(shell.ExitStatus(), 2);
        EXPECT_FALSE(shell.IsService());
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(err.Text().rfind("AwTest: ", 0), 0u) << err.Text();
        EXPECT_NE(err.Text().find(shell.Usage()), std::string::npos);
        EXPECT_FALSE(FileExists(shell.UnitPath()));
    }
}

TEST(ServiceShell, AProgramsOwnCommandRunsWithItsExitStatus) {
    CCapture out;
    int ran = 0;
    COvSysSrv shell("AwTest");
    shell.AddCommand({"check", "--check"}, "check:   looks", [&ran] {
        ++ran;
        return 3;
    });
    shell.SetOutput(out.File());
    for (const char* word : {"check", "--check"}) {
        EXPECT_EQ(RunShell(shell, {word}), 0);
        EXPECT_EQ(shell.ExitStatus(), 3);
    }
    EXPECT_EQ(ran, 2);
}

TEST(ServiceShell, WithoutACommandWordTheProgramGoesOn) {
    struct Case {
        std::vector<const char*> args;
        bool service;
    };
    for (const Case& c : {Case{{}, false}, Case{{"-service"}, true}, Case{{"service"}, true}}) {
        COvSysSrv shell("AwTest");
        CCapture out;
        shell.SetOutput(out.File());
        EXPECT_EQ(RunShell(shell, c.args), 1);
        EXPECT_EQ(shell.IsService(), c.service);
        EXPECT_EQ(out.Text(), "");
    }
}

TEST(ServiceShell, OutsideTheNtFamilyEveryWordIsIgnored) {
    TempDir root("unit");
    ASSERT_TRUE(root.ok());
    COvSysSrv shell("AwTest");
    shell.SetUnitRoot(root.path());
    shell.SetPlatform(PlatformInfo{1, 4});
    EXPECT_EQ(RunShell(shell, {"install"}), 1);
    EXPECT_FALSE(FileExists(shell.UnitPath()));
}

TEST(ServiceShell, InstallWritesAUnitThatSystemdAcceptsAndEnablesIt) {
    // A program directory whose name needs quoting and holds a specifier
    // sign: systemd must run exactly this path.
    TempDir root("unit");
    ASSERT_TRUE(root.ok());
    const std::string dir = root.file("opt/a dir 100%$HOME");
    std::filesystem::create_directories(dir);
    const std::string program = dir + "/AwTest";
    std::filesystem::copy_file("/proc/self/exe", program);
    chmod(program.c_str(), 0755);

    const std::string unitPath = root.path() + "etc/systemd/system/AwTest.service";
    {
        CCapture out;
        COvSysSrv shell("AwTest");
        shell.SetUnitRoot(root.path());
        shell.SetProgramPath(program);
        shell.SetOutput(out.File());
        ASSERT_EQ(RunShell(shell, {"install"}), 0);
        EXPECT_TRUE(shell.CommandSucceeded()) << out.Text();
        ASSERT_EQ(shell.UnitPath(), unitPath);
    }
    const std::string unit = ReadText(unitPath);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("ExecStart=\"" + root.path() + "opt/a dir 100%%$HOME/AwTest\"  -service\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("ExecReload=\"" + root.path() + "opt/a dir 100%%$HOME/AwTest\" reload\n"),
              std::string::npos)
        << "the settings are checked before the service reads them again: " << unit;
    EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos);
    EXPECT_NE(unit.find("WatchdogSec=30\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);

    // systemd's verifier checks the syntax and that ExecStart names an
    // executable file; with an unexpanded "%" or "$" it would not exist.
    EXPECT_EQ(Shell("systemd-analyze verify '" + unitPath + "'"), 0);
    EXPECT_EQ(Shell("systemctl --root='" + root.path() + "' is-enabled AwTest.service"), 0);

    {
        CCapture removed;
        COvSysSrv remover("AwTest");
        remover.SetUnitRoot(root.path());
        remover.SetOutput(removed.File());
        EXPECT_EQ(RunShell(remover, {"remove"}), 0);
        EXPECT_TRUE(remover.CommandSucceeded()) << removed.Text();
    }
    EXPECT_FALSE(FileExists(unitPath));
    EXPECT_FALSE(
        FileExists(root.path() + "etc/systemd/system/multi-user.target.wants/AwTest.service"));
    // Removing what is not installed says so.
    CCapture again;
    COvSysSrv twice("AwTest");
    twice.SetUnitRoot(root.path());
    twice.SetOutput(again.File());
    EXPECT_EQ(RunShell(twice, {"remove"}), 0);
    EXPECT_FALSE(twice.CommandSucceeded());
    EXPECT_EQ(again.Text(), "OpenService failed.\n");
}

// The package ships its own unit, with a sandbox: "install" on such a
// system must enable that unit rather than write an unsandboxed copy to
// /etc/systemd/system/ that would shadow it, and "remove" must leave the
// package's file alone. The packaged unit itself is accepted by systemd's
// verifier and keeps the write paths the installed layout needs.
TEST(ServiceShell, APackagedUnitIsEnabledAndDisabledNotShadowed) {
    TempDir root("unit");
    ASSERT_TRUE(root.ok());
    const std::string program = root.file("usr/lib/ampwarden/AwTest");
    std::filesystem::create_directories(root.file("usr/lib/ampwarden"));
    std::filesystem::copy_file("/proc/self/exe", program);
    const std::string packaged = root.file("lib/systemd/system/AwTest.service");
    std::filesystem::create_directories(root.file("lib/systemd/system"));
    const std::string unit = SystemdUnitText("AwTest", program, PackagedUnitOptions());
    { std::ofstream(packaged) << unit; }
    for (const char* line :
         {"ProtectSystem=strict\n",
          "ReadWritePaths=/etc/ampwarden /var/lib/ampwarden /var/log/ampwarden "
          "-/etc/xdg/autostart\n",
          "ProtectHome=read-only\n", "PrivateTmp=yes\n", "NoNewPrivileges=yes\n",
          "DevicePolicy=closed\n", "DeviceAllow=char-hidraw rw\n", "DeviceAllow=char-tty* rw\n",
          "Type=notify\n", "RuntimeDirectory=ampwarden\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(Shell("systemd-analyze verify --man=no '" + packaged + "'"), 0) << unit;

    CCapture out;
    COvSysSrv shell("AwTest");
    shell.SetUnitRoot(root.path());
    shell.SetProgramPath(program);
    shell.SetOutput(out.File());
    EXPECT_EQ(shell.PackagedUnitPath(), packaged);
    ASSERT_EQ(RunShell(shell, {"install"}), 0);
    EXPECT_TRUE(shell.CommandSucceeded()) << out.Text();
    EXPECT_FALSE(FileExists(shell.UnitPath())) << "a copy would shadow the package's unit";
    EXPECT_EQ(Shell("systemctl --root='" + root.path() + "' is-enabled AwTest.service"), 0);

    ASSERT_EQ(RunShell(shell, {"remove"}), 0);
    EXPECT_TRUE(shell.CommandSucceeded()) << out.Text();
    EXPECT_TRUE(FileExists(packaged));
    EXPECT_NE(Shell("systemctl --root='" + root.path() + "' is-enabled AwTest.service"), 0);
}

TEST(ServiceShell, APathThatSystemdWouldRefuseIsNotWritten) {
    TempDir root("unit");
    ASSERT_TRUE(root.ok());
    for (const char* path :
         {"/opt/line\nbreak/AwTest", "/opt/a\"quote/AwTest", "/opt/back\\slash/AwTest"}) {
        SCOPED_TRACE(path);
        CCapture out;
        COvSysSrv shell("AwTest");
        shell.SetUnitRoot(root.path());
        shell.SetProgramPath(path);
        shell.SetOutput(out.File());
        EXPECT_EQ(RunShell(shell, {"install"}), 0);
        EXPECT_FALSE(shell.CommandSucceeded());
        EXPECT_EQ(out.Text(), "Unable to get appname\n");
        EXPECT_FALSE(FileExists(shell.UnitPath()));
    }
}

// A stand-in for systemctl: "show -p LoadState" prints the file load,
// "show -p ActiveState" prints the next line of states (the last one
// stays), every call is appended to calls.
class CFakeSystemctl {
public:
    CFakeSystemctl() {
        m_script = m_dir.file("systemctl");
        WriteText(m_script,
                  "#!/bin/sh\n"
                  "d=$(dirname \"$0\")\n"
                  "echo \"$*\" >> \"$d/calls\"\n"
                  "case \"$*\" in\n"
                  "  *LoadState*) cat \"$d/load\" ;;\n"
                  "  *ActiveState*) head -n 1 \"$d/states\"\n"
                  "    if [ $(wc -l < \"$d/states\") -gt 1 ]; then\n"
                  "      sed -i 1d \"$d/states\"; fi ;;\n"
                  "esac\n"
                  "exit 0\n");
        chmod(m_script.c_str(), 0755);
        Load("loaded");
        States({"inactive"});
    }
    void Load(const std::string& state) { WriteText(m_dir.file("load"), state + "\n"); }
    void States(const std::vector<std::string>& states) {
        std::string text;
        for (const std::string& s : states) {
            text += s + "\n";
        }
        WriteText(m_dir.file("states"), text);
    }
    std::string Calls() { return ReadText(m_dir.file("calls")); }
    const std::string& Path() const { return m_script; }

private:
    TempDir m_dir{"systemctl"};
    std::string m_script;
};

TEST(ServiceShell, StopThroughSystemdPrintsADotASecondUntilTheServiceStopped) {
    struct Case {
        const char* load;
        std::vector<std::string> states;  // the first is read before the stop
        const char* printed;
        int status;
    };
    const Case cases[] = {
        {"loaded",
         {"active", "deactivating", "deactivating", "inactive"},
         "Stopping AwTest...\nAwTest stopped.\n",
         0},
        {"loaded", {"active", "inactive"}, "Stopping AwTest.\nAwTest stopped.\n", 0},
        {"loaded", {"active"}, nullptr, 1},
        // Nothing to stop: said so, and not a success.
        {"loaded", {"inactive"}, "AwTest is not running.\n", 3},
        {"loaded", {"failed"}, "AwTest is not running.\n", 3},
        {"not-found", {"inactive"}, "AwTest is not running.\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load + std::string(" ") + c.states.front());
        CFakeSystemctl systemctl;
        systemctl.Load(c.load);
        systemctl.States(c.states);
        CCapture out;
        COvSysSrv shell("AwTest");
        shell.SetSystemctl(systemctl.Path());
        shell.SetSystemdRunning(true);
        shell.SetStatePollMs(1);
        shell.SetOutput(out.File());
        EXPECT_EQ(RunShell(shell, {"stop"}), 0);
        EXPECT_EQ(shell.ExitStatus(), c.status);
        if (c.printed != nullptr) {
            EXPECT_EQ(out.Text(), c.printed);
        } else {
            EXPECT_EQ(out.Text().rfind("Stopping AwTest.", 0), 0u);
            EXPECT_NE(out.Text().find("\nFailed to stop AwTest.\n"), std::string::npos);
        }
        const bool stopAsked =
            systemctl.Calls().find("stop --no-block AwTest.service") != std::string::npos;
        EXPECT_EQ(stopAsked, c.states.front() == "active");
    }
}

TEST(ServiceShell, StartThroughSystemdAsksForTheUnit) {
    CFakeSystemctl systemctl;
    CCapture out;
    COvSysSrv shell("AwTest");
    shell.SetSystemctl(systemctl.Path());
    shell.SetSystemdRunning(true);
    shell.SetOutput(out.File());
    EXPECT_EQ(RunShell(shell, {"start"}), 0);
    EXPECT_EQ(out.Text(), "Start Service Successed\n");
    EXPECT_NE(systemctl.Calls().find("start AwTest.service"), std::string::npos);
}

TEST(ServiceShell, AManagerThatCannotBeReachedIsReported) {
    struct Case {
        const char* word;
        const char* printed;
    };
    for (const Case& c :
         {Case{"start", "OpenSCManager failed.\n"},
          Case{"stop", "AwTest: systemd cannot be reached, nothing was stopped\n"}}) {
        CCapture out;
        COvSysSrv shell("AwTest");
        shell.SetSystemctl("/nonexistent/systemctl");
        shell.SetSystemdRunning(true);
        shell.SetOutput(out.File());
        EXPECT_EQ(RunShell(shell, {c.word}), 0);
        EXPECT_EQ(shell.ExitStatus(), 1);
        EXPECT_EQ(out.Text(), c.printed);
    }
}

TEST(ServiceShell, WithoutSystemdStartRunsTheProgramInTheBackground) {
    TempDir dir("bg");
    ASSERT_TRUE(dir.ok());
    const std::string program = dir.file("prog");
    WriteText(program, "#!/bin/sh\necho \"$$ $PPID $#\" > \"" + dir.file("started") +
                           ".tmp\"\nmv \"" + dir.file("started") + ".tmp\" \"" +
                           dir.file("started") + "\"\nexec sleep 30\n");
    chmod(program.c_str(), 0755);
    CCapture out;
    COvSysSrv shell("AwTest");
    shell.SetSystemdRunning(false);
    shell.SetProgramPath(program);
    shell.SetDirectControl([] { return false; }, nullptr);
    shell.SetOutput(out.File());
    EXPECT_EQ(RunShell(shell, {"start"}), 0);
    EXPECT_TRUE(shell.CommandSucceeded());
    EXPECT_EQ(out.Text(), "Start Service Successed\n");
    ASSERT_TRUE(Eventually([&] { return FileExists(dir.file("started")); }));
    int pid = 0, parent = 0, args = -1;
    ASSERT_EQ(std::sscanf(ReadText(dir.file("started")).c_str(), "%d %d %d", &pid, &parent, &args),
              3);
    kill(pid, SIGTERM);
    EXPECT_NE(parent, getpid()) << "the program is not left to this process to reap";
    EXPECT_EQ(args, 0) << "it runs as the program does in the foreground";

    // A program that cannot be run is reported.
    CCapture failed;
    COvSysSrv broken("AwTest");
    broken.SetSystemdRunning(false);
    broken.SetProgramPath(dir.file("missing"));
    broken.SetDirectControl([] { return false; }, nullptr);
    broken.SetOutput(failed.File());
    EXPECT_EQ(RunShell(broken, {"start"}), 0);
    EXPECT_FALSE(broken.CommandSucceeded());
    EXPECT_EQ(failed.Text(), "Unable to start " + dir.file("missing") + "\n");
}

TEST(ServiceShell, WithoutSystemdStopAsksTheProgramItself) {
    int polls = 0;
    bool asked = false;
    CCapture out;
    COvSysSrv shell("AwTest");
    shell.SetSystemdRunning(false);
    shell.SetStatePollMs(1);
    shell.SetDirectControl([&] { return !asked || ++polls < 3; },
                           [&] {
                               asked = true;
                               return true;
                           });
    shell.SetOutput(out.File());
    EXPECT_EQ(RunShell(shell, {"stop"}), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(shell.ExitStatus(), 0);
    EXPECT_EQ(out.Text(), "Stopping AwTest...\nAwTest stopped.\n");

    CCapture none;
    bool idleAsked = false;
    COvSysSrv idle("AwTest");
    idle.SetSystemdRunning(false);
    idle.SetDirectControl([] { return false; },
                          [&] {
                              idleAsked = true;
                              return true;
                          });
    idle.SetOutput(none.File());
    EXPECT_EQ(RunShell(idle, {"stop"}), 0);
    EXPECT_EQ(idle.ExitStatus(), 3);
    EXPECT_FALSE(idleAsked);
    EXPECT_EQ(none.Text(), "AwTest is not running.\n");
}

TEST(ServiceShell, SigtermSetsTheStopEventInsteadOfEndingTheProgram) {
    COvSysSrv shell("AwTest");
    ASSERT_EQ(RunShell(shell, {"-service"}), 1);
    std::atomic<int> calls{0};
    std::atomic<bool> onOtherThread{false};
    const std::thread::id main = std::this_thread::get_id();
    shell.SetStopHandler([&] {
        onOtherThread = std::this_thread::get_id() != main;
        ++calls;
    });
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
    EXPECT_TRUE(shell.StopRequested());
    EXPECT_TRUE(onOtherThread.load());
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    EXPECT_TRUE(Eventually([&] { return calls.load() == 2; }));
}

// Guards systemctl reload's signal: SIGHUP calls the reload handler on the
// shell's thread and neither ends the program nor counts as a stop.
TEST(ServiceShell, SighupCallsTheReloadHandlerAndIsNoStop) {
    COvSysSrv shell("AwTest");
    ASSERT_EQ(RunShell(shell, {"-service"}), 1);
    std::atomic<int> reloads{0};
    shell.SetReloadHandler([&] { ++reloads; });
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    ASSERT_TRUE(Eventually([&] { return reloads.load() == 1; }));
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    EXPECT_TRUE(Eventually([&] { return reloads.load() == 2; }));
    EXPECT_FALSE(shell.StopRequested());
}

TEST(ServiceShell, AStopBeforeTheHandlerIsSetIsHandedOverWhenItIs) {
    COvSysSrv shell("AwTest");
    ASSERT_EQ(RunShell(shell, {}), 1);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(Eventually([&] { return shell.StopRequested(); }));
    int calls = 0;
    shell.SetStopHandler([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

}  // namespace
