// Guards the closer against real windows under Xvfb with openbox: windows
// that close at once, the questions and save dialogs of applications with
// unsaved documents (the test application and a real editor), the report
// that tells what was closed and saved, the windows it must leave alone, and
// windows that misbehave (bad titles, vanishing, never answering).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "closerfixture.h"
#include "ovapi/profile.h"
#include "ovclose/closereport.h"
#include "ovclose/x11keyboard.h"

namespace {

using closertest::DesktopTest;
using closertest::Eventually;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A window that closes on the close request gets its App entry and no
// document (FileNumber 0), and the run is reported finished.
TEST_F(DesktopTest, WindowThatClosesAtOnce) {
    pid_t app = App({"--title", "Quick Notes", "--on-close", "close"});
    ASSERT_TRUE(WaitForWindows("Quick Notes"));
    ASSERT_EQ(m_closer.Run(), 1);

    EXPECT_TRUE(XSession::WaitEnded(app, 30000));
    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    EXPECT_TRUE(report.showMsg);
    EXPECT_EQ(report.appNumber, 1);
    ASSERT_EQ(report.applications.size(), 1u);
    EXPECT_EQ(report.applications[0].name, "Quick Notes");
    EXPECT_EQ(report.applications[0].title, "Quick Notes");
    EXPECT_EQ(report.applications[0].fileNumber, 0);
    EXPECT_TRUE(report.applications[0].documents.empty());
}

// Two windows with one title share a section: both documents are saved
// (question answered, path typed into the save dialog), numbered on from
// one counter: File1, File2, FileNumber 3, no File0.
TEST_F(DesktopTest, TwoWindowsWithOneTitleShareTheirNumbering) {
    pid_t first = App({"--title", "Editor", "--on-close", "save", "--content", "first"});
    pid_t second = App({"--title", "Editor", "--on-close", "save", "--content", "second"});
    ASSERT_TRUE(WaitForWindows("Editor", 2));
    m_closer.SetTiming(QuickTiming());
    ASSERT_EQ(m_closer.Run(), 1);

    EXPECT_TRUE(XSession::WaitEnded(first, 30000));
    EXPECT_TRUE(XSession::WaitEnded(second, 30000));
    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    ASSERT_EQ(report.applications.size(), 1u);
    const ClosedApplication& editor = report.applications[0];
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.fileNumber, 3);
    ASSERT_EQ(editor.documents.size(), 2u);
    EXPECT_FALSE(OvProfileHasKey("Editor", "File0", Report()));
    std::vector<std::string> contents = {ReadText(editor.documents[0]),
                                         ReadText(editor.documents[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
    for (const std::string& document : editor.documents) {
        EXPECT_EQ(document.rfind(Folder(), 0), 0u) << document;
    }
}

// How an application answers the close request, and what the report must
// then hold: a document only where one was written.
struct AnswerCase {
    const char* mode;
    int documents;
    bool typedIntoQuestion;  // the path went into a plain question
};

class AnswerTest : public DesktopTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, RecordsOnlyDocumentsThatExist) {
    const AnswerCase& c = GetParam();
    pid_t app = App({"--title", "Report Writer", "--on-close", c.mode});
    ASSERT_TRUE(WaitForWindows("Report Writer"));
    m_closer.SetTiming(QuickTiming());
    ASSERT_EQ(m_closer.Run(), 1);

    EXPECT_TRUE(XSession::WaitEnded(app, 30000)) << "the application was not closed";
    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    ASSERT_EQ(report.applications.size(), 1u);
    const ClosedApplication& app1 = report.applications[0];
    EXPECT_EQ(static_cast<int>(app1.documents.size()), c.documents);
    EXPECT_EQ(app1.fileNumber, c.documents == 0 ? 0 : c.documents + 1);
    for (const std::string& document : app1.documents) {
        EXPECT_EQ(ReadText(document), "document of Report Writer");
    }
    std::vector<std::string> log = Lines(ReadText(Log()));
    bool typed = std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("typed-question:", 0) == 0;
    });
    EXPECT_EQ(typed, c.typedIntoQuestion);
}

INSTANTIATE_TEST_SUITE_P(Closer, AnswerTest,
                         ::testing::Values(
                             // a question, then a save dialog with a text field
                             AnswerCase{"save", 1, false},
                             // a toolkit's file dialog at once (named by its role)
                             AnswerCase{"filedialog", 1, false},
                             // a plain yes/no question: nothing was saved
                             AnswerCase{"yesno", 0, false},
                             // two plain questions: the path typed into the
                             // second saved nothing, so nothing is recorded
                             AnswerCase{"twice", 0, true}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Docks, desktops, untitled and unmapped windows are left alone; a
// minimised window is restored and closed.
TEST_F(DesktopTest, LeavesWhatIsNoApplicationAlone) {
    App({"--title", "Panel", "--type", "dock"});
    App({"--title", "Wallpaper", "--type", "desktop"});
    App({"--title", ""});
    pid_t hidden = App({"--title", "Hidden", "--unmapped", "1"});
    pid_t minimised = App({"--title", "Minimised", "--iconic", "1"});
    ASSERT_TRUE(Eventually([&] { return LogCount("ready") == 5 && ManagedCount() == 4; }));
    ASSERT_EQ(m_view.ApplicationWindows().size(), 1u);
    ASSERT_TRUE(m_view.IsMinimised(WindowsTitled("Minimised")[0]));
    ASSERT_EQ(m_closer.Run(), 1);

    EXPECT_TRUE(XSession::WaitEnded(minimised, 30000));
    CloseReportContents report = ReadCloseReport(Report());
    ASSERT_EQ(report.applications.size(), 1u);
    EXPECT_EQ(report.applications[0].name, "Minimised");
    EXPECT_FALSE(XSession::Ended(hidden));
    EXPECT_EQ(ManagedCount(), 3u);  // the dock, the desktop, the untitled window
    std::vector<std::string> log = Lines(ReadText(Log()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "close-request"), 1) << ReadText(Log());
}

// Of 51 windows the topmost 50 are closed; the 51st (the lowest) is not
// touched.
TEST_F(DesktopTest, TouchesAtMostFiftyWindows) {
    pid_t app = App({"--title", "W", "--windows", "51"});
    ASSERT_TRUE(WaitForWindows("W51"));
    ASSERT_TRUE(Eventually([&] { return WindowCount() == 51; }));
    ASSERT_EQ(m_closer.Run(), 1);

    ASSERT_TRUE(Eventually([&] { return WindowCount() == 1; }));
    EXPECT_EQ(WindowsTitled("W1").size(), 1u);
    EXPECT_FALSE(XSession::Ended(app));
    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_EQ(report.appNumber, 50);
    EXPECT_EQ(report.applications.size(), 50u);
}

// Titles are other programs' bytes: invalid UTF-8, Latin-1, a huge title and
// titles that would break the report's lines or sections all come out as
// single-line UTF-8, cut to their sizes, in sections of their own.
TEST_F(DesktopTest, BadTitlesKeepTheReportSound) {
    App({"--net-name-hex", "436166e920ff21"});  // "Caf\xE9 \xFF!" declared UTF-8
    App({"--wm-name-hex", "4c6174696ee9"});     // "Latin\xE9" as STRING
    App({"--huge-title", "200000"});
    App({"--title", "Line one\nAppNumber=7"});
    App({"--title", "Main"});
    App({"--title", "[CloseOK]"});
    ASSERT_TRUE(Eventually([&] { return WindowCount() == 6; }));
    ASSERT_EQ(m_closer.Run(), 1);

    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.appNumber, 6);
    std::vector<std::string> names;
    for (const ClosedApplication& app : report.applications) {
        names.push_back(app.name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"(CloseOK)",     "Caf\xEF\xBF\xBD \xEF\xBF\xBD!",
                                         "Latin\xC3\xA9", "Line one AppNumber=7",
                                         "Main (window)", std::string(255, 'x')};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const ClosedApplication& app : report.applications) {
        EXPECT_LE(app.title.size(), 49u);
        EXPECT_EQ(app.name.rfind(CCloseReport::SectionName(app.title).substr(0, 4), 0), 0u)
            << app.name;
    }
    EXPECT_EQ(OvGetProfileInt("Main", "AppNumber", -1, Report().c_str()), 6);
}

// A window that vanishes after it was listed is skipped; the X errors of
// asking about it do not end the closer.
TEST_F(DesktopTest, WindowThatVanishesIsSkipped) {
    pid_t doomed = App({"--title", "Doomed"});
    App({"--title", "Survivor"});
    ASSERT_TRUE(WaitForWindows("Doomed"));
    ASSERT_TRUE(WaitForWindows("Survivor"));
    m_closer.SetAfterListing([&](const std::vector<XWindowId>& listed) {
        EXPECT_EQ(listed.size(), 2u);
        kill(doomed, SIGKILL);
        EXPECT_TRUE(Eventually([&] { return WindowsTitled("Doomed").empty(); }));
    });
    ASSERT_EQ(m_closer.Run(), 1);

    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    ASSERT_EQ(report.applications.size(), 1u);
    EXPECT_EQ(report.applications[0].name, "Survivor");
}

// An application that ignores the close request is left as it is once the
// wait is over; one whose question Enter never answers is ended after 30
// passes. Either way the run finishes.
TEST_F(DesktopTest, ApplicationsThatNeverAnswerAreBounded) {
    pid_t ignoring = App({"--title", "Deaf", "--on-close", "ignore"});
    pid_t stubborn = App({"--title", "Stubborn", "--on-close", "stubborn"});
    ASSERT_TRUE(WaitForWindows("Deaf"));
    ASSERT_TRUE(WaitForWindows("Stubborn"));
    COvCloser::Timing timing = QuickTiming();
    timing.enterTries = 1;
    timing.popupGoneMs = 50;
    m_closer.SetTiming(timing);
    ASSERT_EQ(m_closer.Run(), 1);

    EXPECT_TRUE(XSession::WaitEnded(stubborn, 30000)) << "the stubborn client was not ended";
    EXPECT_FALSE(XSession::Ended(ignoring));
    EXPECT_EQ(WindowsTitled("Deaf").size(), 1u);
    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.applications.size(), 2u);
    std::vector<std::string> log = Lines(ReadText(Log()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "close-request"), 2);
}

// The display going away in the middle of a run ends the run, finished,
// instead of the closer.
TEST_F(DesktopTest, DisplayThatGoesAwayEndsTheRun) {
    App({"--title", "First", "--on-close", "ignore"});
    App({"--title", "Second"});
    ASSERT_TRUE(WaitForWindows("First"));
    ASSERT_TRUE(WaitForWindows("Second"));
    m_closer.SetAfterListing([&](const std::vector<XWindowId>&) { m_x.StopServer(); });
    ASSERT_EQ(m_closer.Run(), 1);
    EXPECT_TRUE(ReadCloseReport(Report()).finished);
}

// A real editor with two unsaved documents (two tabs): each question is
// answered, the path typed into each file dialog, and both documents are
// found in the folder, numbered on in the editor's section.
TEST_F(DesktopTest, RealEditorSavesItsUnsavedDocuments) {
    m_x.Start({"dbus-run-session", "--", "mousepad"},
              {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"});
    XWindowId editor = 0;
    ASSERT_TRUE(Eventually([&] {
        for (XWindowId w : m_view.ApplicationWindows()) {
            if (m_view.Title(w).find("Mousepad") != std::string::npos) {
                editor = w;
            }
        }
        return editor != 0;
    }));
    ASSERT_TRUE(Eventually([&] {
        m_view.Activate(editor);
        return m_view.HasFocus(editor);
    }));
    CX11Keyboard keyboard(m_view.Display());
    keyboard.Type("Minutes of the meeting");
    ASSERT_TRUE(Eventually([&] { return m_view.Title(editor).find('*') == 0; }));
    keyboard.Control('n');  // a second document in a new tab
    ASSERT_TRUE(Eventually([&] { return m_view.Title(editor).find('*') != 0; }));
    keyboard.Type("Shopping list");
    ASSERT_TRUE(Eventually([&] { return m_view.Title(editor).find('*') == 0; }));
    const std::string title = m_view.Title(editor);
    Shot("editor-unsaved");
    std::vector<std::string> typed;
    m_closer.SetAfterTyping([&](XWindowId, const std::string& path) {
        typed.push_back(path);
        Shot("editor-save-dialog-" + std::to_string(typed.size()));
    });
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_closer.Run(), 1);
    std::fprintf(stderr, "closing the editor took %lld ms\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()));
    EXPECT_TRUE(Eventually([&] { return WindowCount() == 0; }));
    Shot("editor-closed");

    CloseReportContents report = ReadCloseReport(Report());
    EXPECT_TRUE(report.finished);
    ASSERT_EQ(report.applications.size(), 1u);
    EXPECT_EQ(report.applications[0].name, title);
    EXPECT_EQ(report.applications[0].fileNumber, 3);
    ASSERT_EQ(report.applications[0].documents, typed);
    std::vector<std::string> contents;
    for (const std::string& document : typed) {
        EXPECT_EQ(document.rfind(Folder(), 0), 0u);
        contents.push_back(ReadText(document).substr(0, ReadText(document).find('\n')));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"Minutes of the meeting", "Shopping list"}));
}

}  // namespace
