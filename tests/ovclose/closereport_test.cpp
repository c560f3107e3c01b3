// Guards the report "CLOSEAPP.ini": the layout its reader expects, written
// step by step, section names that other programs' titles cannot break, and
// a reader that survives damaged files.
#include "ovclose/closereport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ovclose/closereportreader.h"
#include "support/tempdir.h"

namespace {

class CloseReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    std::string Path() const { return m_dir.file("CLOSEAPP.ini"); }
    TempDir m_dir{"closereport"};
};

// The whole layout after a run: an old report replaced, the running state,
// applications in order, documents numbered from 1 with FileNumber one
// more, the final counts and CloseOK last.
TEST_F(CloseReportTest, WritesTheLayoutStepByStep) {
    WriteText(Path(), "[Main]\nAppNumber=9\nApp1=Old\n[Old]\nFileNumber=0\n");
    CCloseReport report(Path());
    report.Begin();
    EXPECT_EQ(ReadText(Path()), "[Main]\nAppNumber=0\nShowMsg=1\n");

    report.NoteApplication("Editor", "Editor");
    report.NoteApplication("Viewer", "Viewer - pictures");
    report.NoteApplication("Editor", "Editor");  // a second window: nothing new
    report.AddDocument("Editor", "Editor", "/var/tmp/d/1.tmp");
    report.AddDocument("Editor", "Editor", "/var/tmp/d/2.tmp");
    EXPECT_FALSE(ReadCloseReport(Path()).finished);
    report.Finish();

    EXPECT_EQ(
        ReadText(Path()),
        "[Main]\nAppNumber=2\nShowMsg=1\nApp1=Editor\nApp2=Viewer\n"
        "[Editor]\nFileNumber=3\nTitle=Editor\nFile1=/var/tmp/d/1.tmp\nFile2=/var/tmp/d/2.tmp\n"
        "[Viewer]\nFileNumber=0\nTitle=Viewer - pictures\n"
        "[CloseOK]\nCloseOK=1\n");
    CloseReportContents read = ReadCloseReport(Path());
    EXPECT_TRUE(read.finished);
    EXPECT_TRUE(read.showMsg);
    EXPECT_EQ(read.appNumber, 2);
    ASSERT_EQ(read.applications.size(), 2u);
    EXPECT_EQ(read.applications[0].documents,
              (std::vector<std::string>{"/var/tmp/d/1.tmp", "/var/tmp/d/2.tmp"}));
    EXPECT_EQ(read.applications[1].title, "Viewer - pictures");
    EXPECT_TRUE(read.applications[1].documents.empty());
}

// The program directory of an installation links the report to where
// variable data lives: a run replaces the report there and keeps the link,
// also when the linked file is gone.
TEST_F(CloseReportTest, KeepsTheLinkToTheReport) {
    mkdir(m_dir.file("var").c_str(), 0755);
    ASSERT_EQ(symlink("var/CLOSEAPP.ini", Path().c_str()), 0);
    for (const char* old : {"[Main]\nAppNumber=4\nApp1=Old\n", ""}) {
        if (*old != '\0') {
            WriteText(m_dir.file("var/CLOSEAPP.ini"), old);
        } else {
            unlink(m_dir.file("var/CLOSEAPP.ini").c_str());
        }
        CCloseReport report(Path());
        report.Begin();
        report.NoteApplication("Editor", "Editor");
        report.Finish();
        struct stat st {};
        ASSERT_EQ(lstat(Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ReadText(m_dir.file("var/CLOSEAPP.ini")),
                  "[Main]\nAppNumber=1\nShowMsg=1\nApp1=Editor\n[Editor]\nFileNumber=0\n"
                  "Title=Editor\n[CloseOK]\nCloseOK=1\n");
    }
}

struct SectionCase {
    const char* name;
    const char* section;
};

class SectionNameTest : public ::testing::TestWithParam<SectionCase> {};

// A section name reads back as written and is never one of the report's own.
TEST_P(SectionNameTest, IsSafeInTheFile) {
    EXPECT_EQ(CCloseReport::SectionName(GetParam().name), GetParam().section);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SectionNameTest,
    ::testing::Values(SectionCase{"Editor", "Editor"}, SectionCase{"a]b[c", "a)b(c"},
                      SectionCase{"[Main]", "(Main)"}, SectionCase{"Main", "Main (window)"},
                      SectionCase{"closeok", "closeok (window)"},
                      SectionCase{"  spaced  ", "spaced"}, SectionCase{"x = 1 ; y", "x = 1 ; y"}));

// Titles that the file cannot tell apart (case) share one section; one that
// looks like the report's own section gets one of its own, and the report's
// sections keep their values.
TEST_F(CloseReportTest, HostileTitlesCannotTakeOverTheReport) {
    CCloseReport report(Path());
    report.Begin();
    report.NoteApplication("Notes", "Notes");
    report.NoteApplication("NOTES", "NOTES");
    report.NoteApplication("Main", "Main");
    report.AddDocument("Main", "Main", "/var/tmp/d/m.tmp");
    report.NoteApplication("CloseOK", "CloseOK");
    EXPECT_FALSE(ReadCloseReport(Path()).finished);
    report.Finish();

    CloseReportContents read = ReadCloseReport(Path());
    EXPECT_EQ(read.appNumber, 3);
    ASSERT_EQ(read.applications.size(), 3u);
    EXPECT_EQ(read.applications[0].name, "Notes");
    EXPECT_EQ(read.applications[1].name, "Main (window)");
    EXPECT_EQ(read.applications[1].documents, (std::vector<std::string>{"/var/tmp/d/m.tmp"}));
    EXPECT_EQ(read.applications[2].name, "CloseOK (window)");
}

// Damaged or foreign reports read as far as they make sense.
TEST_F(CloseReportTest, ReaderSurvivesDamagedFiles) {
    struct Case {
        const char* text;
        size_t applications;
        size_t documents;  // of the first application
        bool finished;
    };
    const Case cases[] = {
        {"", 0, 0, false},
        {"garbage\x01\xFF\n==\n[", 0, 0, false},
        // FileNumber promises more documents than there are
        {"[Main]\nApp1=A\n[A]\nFileNumber=5\nFile2=/x\n[CloseOK]\nCloseOK=1\n", 1, 1, true},
        // an App entry without its section, a gap in the numbering
        {"[Main]\nApp1=Gone\nApp3=Skipped\n", 1, 0, false},
        {"[Main]\nApp1=A\n[A]\nFileNumber=-4\nFile1=/x\n", 1, 0, false},
        {"[Main]\nApp1=A\n[A]\nFileNumber=99999999999\nFile1=/x\n", 1, 1, false},
    };
    for (const Case& c : cases) {
        WriteText(Path(), c.text);
        CloseReportContents read = ReadCloseReport(Path());
        EXPECT_TRUE(read.exists);
        ASSERT_EQ(read.applications.size(), c.applications) << c.text;
        if (c.applications > 0) {
            EXPECT_EQ(read.applications[0].documents.size(), c.documents) << c.text;
        }
        EXPECT_EQ(read.finished, c.finished) << c.text;
    }
    EXPECT_FALSE(ReadCloseReport(m_dir.file("missing.ini")).exists);
}

}  // namespace
