// Shared pieces of the closer's desktop tests: a private X server with
// openbox, the test application and real programs started on it, waiting
// for their windows by polling the display, a closer set to this test's
// report and document folder, and screenshots in the build tree.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ovclose/closereportreader.h"
#include "ovclose/ovcloser.h"
#include "ovclose/x11desktop.h"
#include "support/eventually.h"
#include "support/tempdir.h"
#include "support/xsession.h"

namespace closertest {

using awtest::Eventually;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseOwnNamespace("closer_");
        ASSERT_TRUE(m_x.ok()) << "Xvfb with openbox did not come up";
        ASSERT_TRUE(m_dir.ok());
        ASSERT_TRUE(m_view.Open(m_x.display()));
        m_closer.SetDisplayName(m_x.display());
        m_closer.SetReportPath(Report());
        m_closer.SetDocumentFolder(CDocumentFolder(m_dir.path(), geteuid(), getegid()));
    }

    // The test application with the given options; its events go to Log().
    pid_t App(std::vector<std::string> options) {
        std::vector<std::string> args = {CLOSETESTAPP_PATH, "--log", Log()};
        args.insert(args.end(), options.begin(), options.end());
        return m_x.Start(args, {});
    }

    // The application windows now on the display with that title.
    std::vector<XWindowId> WindowsTitled(const std::string& title) {
        std::vector<XWindowId> found;
        for (XWindowId w : m_view.ApplicationWindows()) {
            if (m_view.Title(w) == title) {
                found.push_back(w);
            }
        }
        return found;
    }
    bool WaitForWindows(const std::string& title, size_t count = 1) {
        return Eventually([&] { return WindowsTitled(title).size() >= count; });
    }
    size_t WindowCount() { return m_view.ApplicationWindows().size(); }
    // How many windows the window manager manages (docks and the like too).
    size_t ManagedCount() {
        std::string out = m_dir.file("clients.txt");
        m_x.Run({"sh", "-c", "xprop -root _NET_CLIENT_LIST > '" + out + "'"});
        std::string text = ReadText(out);
        size_t count = 0;
        for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
            ++count;
        }
        return count;
    }
    // How many lines of the test application's log are exactly line.
    size_t LogCount(const std::string& line) {
        std::string text = ReadText(Log());
        size_t count = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            count += text.compare(start, end - start, line) == 0 ? 1 : 0;
            start = end + 1;
        }
        return count;
    }

    // Saves the screen as <name>.png in the build tree.
    void Shot(const std::string& name) {
        std::string dir = std::string(SCREENSHOT_DIR) + "/";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(m_x.Screenshot(dir + name + ".png"));
    }

    std::string Report() const { return m_dir.file("CLOSEAPP.ini"); }
    std::string Log() const { return m_dir.file("app.log"); }
    std::string Folder() const {
        return m_dir.path() + "ampwarden-documents-" + std::to_string(geteuid()) + "/";
    }
    // Short bounds for applications that do not answer; the waits that end
    // on events keep their defaults.
    static COvCloser::Timing QuickTiming() {
        COvCloser::Timing timing;
        timing.answerMs = 2000;
        timing.popupGoneMs = 300;
        timing.frontStepMs = 300;
        timing.frontTries = 3;
        return timing;
    }

    XSession m_x{{.privateHome = true}};
    TempDir m_dir{"closer"};
    CX11Desktop m_view;
    COvCloser m_closer;
};

}  // namespace closertest
