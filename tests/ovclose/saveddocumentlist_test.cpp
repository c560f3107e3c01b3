// Guards what the document list shows after the next logon: only the
// viewer's own documents (gone ones marked, another user's not even
// named), the text listing, and when the logon showing shows it.
#include "ovclose/saveddocumentlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ovclose/closereport.h"
#include "support/tempdir.h"

namespace {

constexpr uid_t kNobody = 65534;

class SavedDocumentListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to give files to another user";
        }
        ASSERT_TRUE(m_dir.ok());
        mkdir(Mine().c_str(), 0700);
        mkdir(Theirs().c_str(), 0700);
        ASSERT_EQ(chown(Theirs().c_str(), kNobody, kNobody), 0);
        WriteText(Mine() + "kept.tmp", "kept");
        WriteText(Theirs() + "other.tmp", "theirs");
        ASSERT_EQ(chown((Theirs() + "other.tmp").c_str(), kNobody, kNobody), 0);
        CCloseReport report(Report());
        report.Begin();
        report.NoteApplication("Editor", "Editor");
        report.AddDocument("Editor", "Editor", Mine() + "kept.tmp");
        report.AddDocument("Editor", "Editor", Mine() + "moved.tmp");
        report.NoteApplication("Their editor", "Their editor");
        report.AddDocument("Their editor", "Their editor", Theirs() + "other.tmp");
        report.AddDocument("Their editor", "Their editor", Theirs() + "gone.tmp");
        report.NoteApplication("Viewer", "Viewer");
        report.Finish();
    }
    std::string Report() const { return m_dir.file("CLOSEAPP.ini"); }
    std::string Mine() const { return m_dir.file("mine/"); }
    std::string Theirs() const { return m_dir.file("theirs/"); }

    TempDir m_dir{"doclist"};
};

TEST_F(SavedDocumentListTest, ShowsOnlyTheViewersOwnDocuments) {
    CSavedDocumentList list = CSavedDocumentList::Load(Report(), geteuid());
    ASSERT_EQ(list.Documents().size(), 2u);
    EXPECT_EQ(list.Documents()[0].application, "Editor");
    EXPECT_EQ(list.Documents()[0].path, Mine() + "kept.tmp");
    EXPECT_TRUE(list.Documents()[0].present);
    EXPECT_EQ(list.Documents()[1].path, Mine() + "moved.tmp");
    EXPECT_FALSE(list.Documents()[1].present);
    EXPECT_EQ(list.Folder(), m_dir.file("mine"));
    EXPECT_EQ(list.Text(),
              "Documents saved at shutdown\n"
              "When this computer was shut down for a power problem, these documents were open "
              "and not saved. They were saved for you under temporary names: open each one and "
              "save it where it belongs.\n\n"
              "  Editor: " +
                  Mine() + "kept.tmp\n  Editor: " + Mine() + "moved.tmp (no longer there)\n");

    CSavedDocumentList theirs = CSavedDocumentList::Load(Report(), kNobody);
    ASSERT_EQ(theirs.Documents().size(), 2u);
    EXPECT_EQ(theirs.Documents()[0].path, Theirs() + "other.tmp");
    EXPECT_FALSE(theirs.Documents()[1].present);

    CSavedDocumentList nobodyElse = CSavedDocumentList::Load(Report(), 4242);
    EXPECT_TRUE(nobodyElse.Documents().empty());
    EXPECT_EQ(nobodyElse.Text(), "No document was saved for you at the last shutdown.\n");
    EXPECT_TRUE(CSavedDocumentList::Load(m_dir.file("none.ini"), geteuid()).Documents().empty());
}

TEST_F(SavedDocumentListTest, LogonShowsOnlyWhatIsNewAndWanted) {
    CSavedDocumentList list = CSavedDocumentList::Load(Report(), geteuid());
    CloseReportContents unfinished = list.Report();
    unfinished.finished = false;
    CloseReportContents quiet = list.Report();
    quiet.showMsg = false;
    std::vector<SavedDocument> goneOnly = {{"Editor", "/x", false}};
    struct Case {
        const char* what;
        int isShowCase;
        const CloseReportContents* report;
        const std::vector<SavedDocument>* documents;
        bool shown;
        bool expected;
    };
    const std::vector<SavedDocument> none;
    const Case cases[] = {
        {"wanted and new", 1, &list.Report(), &list.Documents(), false, true},
        {"isshowcase off", 0, &list.Report(), &list.Documents(), false, false},
        {"any nonzero isshowcase", 3, &list.Report(), &list.Documents(), false, true},
        {"already shown", 1, &list.Report(), &list.Documents(), true, false},
        {"run cut short", 1, &unfinished, &list.Documents(), false, false},
        {"ShowMsg not 1", 1, &quiet, &list.Documents(), false, false},
        {"nothing saved", 1, &list.Report(), &none, false, false},
        {"only gone documents", 1, &list.Report(), &goneOnly, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSavedDocumentList::ShowAtLogon(c.isShowCase, *c.report, *c.documents, c.shown),
                  c.expected)
            << c.what;
    }
}

// A report is remembered as shown until the closer writes a new one.
TEST_F(SavedDocumentListTest, RemembersTheReportShown) {
    setenv("XDG_STATE_HOME", m_dir.file("state").c_str(), 1);
    std::string stamp = CSavedDocumentList::ReportStamp(Report());
    ASSERT_FALSE(stamp.empty());
    EXPECT_FALSE(CSavedDocumentList::WasShown(stamp));
    ASSERT_EQ(CSavedDocumentList::RememberShown(stamp), 1);
    EXPECT_TRUE(CSavedDocumentList::WasShown(stamp));
    EXPECT_EQ(CSavedDocumentList::ShownStampFile(), m_dir.file("state/ampwarden/appinfo-shown"));

    CCloseReport rewritten(Report());
    rewritten.Begin();
    rewritten.Finish();
    EXPECT_FALSE(CSavedDocumentList::WasShown(CSavedDocumentList::ReportStamp(Report())));
    EXPECT_TRUE(CSavedDocumentList::ReportStamp(m_dir.file("none.ini")).empty());
    EXPECT_FALSE(CSavedDocumentList::WasShown(""));
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
