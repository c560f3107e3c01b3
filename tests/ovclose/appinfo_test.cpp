// Guards the document list as its user meets it: the window (offscreen and
// as a real window under Xvfb with openbox, with a screenshot), the text
// listing where there is no display, and the logon showing that appears
// once per report and only when POWER isshowcase is on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "appinfowindow.h"
#include "ovapi/profile.h"
#include "ovclose/closereport.h"
#include "ovclose/x11desktop.h"
#include "support/eventually.h"
#include "support/tempdir.h"
#include "support/xsession.h"

extern char** environ;

namespace {

using awtest::Eventually;

class AppInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.ok());
        mkdir(Folder().c_str(), 0700);
        WriteText(Folder() + "20240301101500.tmp", "minutes");
        CCloseReport report(Report());
        report.Begin();
        report.NoteApplication("*Untitled 1 - Mousepad", "*Untitled 1 - Mousepad");
        report.AddDocument("*Untitled 1 - Mousepad", "*Untitled 1 - Mousepad",
                           Folder() + "20240301101500.tmp");
        report.AddDocument("*Untitled 1 - Mousepad", "*Untitled 1 - Mousepad",
                           Folder() + "20240301101501.tmp");  // moved away since
        report.Finish();
    }
    std::string Report() const { return m_home.file("CLOSEAPP.ini"); }
    std::string Folder() const { return m_home.file("documents/"); }
    void SetShowCase(const char* value) {
        ASSERT_EQ(OvWriteProfileString("POWER", "isshowcase", value,
                                       m_home.file("ampwarden.ini").c_str()),
                  1);
    }

    // Runs appinfo with the arguments, this program directory, a private
    // state directory and the extra environment; its output and status.
    int RunAppInfo(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                   std::string* output) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("XDG_STATE_HOME=" + m_home.file("state"));
        env.insert(env.end(), extra.begin(), extra.end());
        std::string out = m_home.file("appinfo.out");
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            std::vector<std::string> all = {APPINFO_PATH};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env) {
                envp.push_back(e.data());
            }
            envp.push_back(nullptr);
            execve(APPINFO_PATH, argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        *output = ReadText(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ProgramHome m_home{"appinfo"};
};

TEST_F(AppInfoTest, WindowListsTheDocuments) {
    CSavedDocumentList list = CSavedDocumentList::Load(Report(), geteuid());
    CAppInfoWindow window(list);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Documents saved at shutdown");
    QTreeWidget* table = window.Table();
    ASSERT_EQ(table->topLevelItemCount(), 2);
    EXPECT_EQ(table->topLevelItem(0)->text(0), "*Untitled 1 - Mousepad");
    EXPECT_EQ(table->topLevelItem(0)->text(1).toStdString(), Folder() + "20240301101500.tmp");
    EXPECT_FALSE(table->topLevelItem(0)->isDisabled());
    EXPECT_TRUE(table->topLevelItem(1)->text(1).endsWith("(no longer there)"));
    EXPECT_TRUE(table->topLevelItem(1)->isDisabled());
    EXPECT_TRUE(window.OpenFolderButton()->isEnabled());

    CAppInfoWindow empty(CSavedDocumentList::Load(m_home.file("none.ini"), geteuid()));
    EXPECT_EQ(empty.Table()->topLevelItemCount(), 0);
    EXPECT_FALSE(empty.OpenFolderButton()->isEnabled());
}

// Without a display the list is text. As the agent starts it at logon it
// comes once per report, and not at all with isshowcase off; asked for, it
// comes whenever asked.
TEST_F(AppInfoTest, TextListingAndTheLogonShowing) {
    std::string out;
    ASSERT_EQ(RunAppInfo({"--text"}, {}, &out), 0);
    EXPECT_NE(out.find("  *Untitled 1 - Mousepad: " + Folder() + "20240301101500.tmp\n"),
              std::string::npos)
        << out;

    SetShowCase("0");
    ASSERT_EQ(RunAppInfo({}, {}, &out), 0);
    EXPECT_EQ(out, "");
    SetShowCase("1");
    ASSERT_EQ(RunAppInfo({}, {}, &out), 0);
    EXPECT_NE(out.find("Documents saved at shutdown"), std::string::npos) << out;
    ASSERT_EQ(RunAppInfo({}, {}, &out), 0);
    EXPECT_EQ(out, "") << "shown twice for one report";
    ASSERT_EQ(RunAppInfo({"--text"}, {}, &out), 0);
    EXPECT_NE(out.find("20240301101500.tmp"), std::string::npos);
    ASSERT_EQ(RunAppInfo({"--show"}, {}, &out), 0);
    EXPECT_NE(out.find("20240301101500.tmp"), std::string::npos);
}

// The real window on a desktop: found by its title, photographed, and
// closed with its title bar's close request.
TEST_F(AppInfoTest, RealWindowOnTheDesktop) {
    XSession x({.privateHome = true});
    ASSERT_TRUE(x.ok());
    pid_t pid = x.Start({APPINFO_PATH, "--show"}, {"AMPWARDEN_HOME=" + m_home.path()});
    CX11Desktop view;
    ASSERT_TRUE(view.Open(x.display()));
    XWindowId window = 0;
    ASSERT_TRUE(Eventually([&] {
        for (XWindowId w : view.ApplicationWindows()) {
            if (view.Title(w) == "Documents saved at shutdown") {
                window = w;
            }
        }
        return window != 0;
    }));
    std::string dir = std::string(SCREENSHOT_DIR) + "/";
    std::filesystem::create_directories(dir);
    // The first frame may not be painted yet: the picture is for a person.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(x.Screenshot(dir + "appinfo-window.png"));
    view.RequestClose(window);
    EXPECT_TRUE(XSession::WaitEnded(pid, 30000));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    unsetenv("QT_QPA_PLATFORM");  // the programs it starts choose their own
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
