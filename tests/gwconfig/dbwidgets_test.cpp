// Guards the Warning Receiver, History Event Log and Schedules dialogs as a
// person meets them, offscreen, against the real event database on SQLite
// and on MariaDB: a receiver added, refused, changed and deleted through
// the dialogs (item 258 after each change and on closing); the events
// listed after the dialog shows, filtered by level, refused for a reversed
// range, deleted (and a refused delete said, the list as it was) and
// exported; a planned task refused for a week digit 7 and then added, with
// item 256 for the runner; a webhook or command receiver tried with "Send
// test" in the format chosen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "contracts/items.h"
#include "dialogdb.h"
#include "dialogtestenv.h"
#include "gwconfig/eventdeletedlg.h"
#include "gwconfig/eventlogdlg.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/receiverdlg.h"
#include "gwconfig/scheduledlg.h"
#include "gwconfig/scheduleeditdlg.h"
#include "gwconfig/warnuserdlg.h"
#include "ovwarn/peers.h"
#include "widgetfixture.h"

namespace {

using gwtest::CChannelPeer;
using gwtest::CChooser;
using gwtest::CDialogDb;
using gwtest::CMessages;
using gwtest::OnNextModal;
using gwtest::PumpUntil;

std::time_t Local(int year, int month, int day, int hour) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

const std::time_t kNow = Local(2026, 3, 10, 12);

void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void Tick(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void Press(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QStringList Row(QTreeWidget* list, int row) {
    QStringList texts;
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; item != nullptr && c < item->columnCount(); ++c) {
        texts << item->text(c);
    }
    return texts;
}

class DbDialogs : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_DIALOG_DB_OR_SKIP(GetParam());
        ASSERT_TRUE(m_peer.Join());
        m_db = std::make_unique<CDialogDb>(GetParam());
        ASSERT_TRUE(m_db->ok());
    }
    COvDB& Db() { return m_db->Db(); }
    void Event(int type, const std::string& date, const std::string& memo) {
        const std::string sql = "insert into t_event(et_id,e_ip,e_date,e_memo) values(" +
                                std::to_string(type) + ",'USB','" + date + "',\"" + memo + "\")";
        ASSERT_TRUE(Db().ExecuteSQL(sql.c_str()));
    }

    CChannelPeer m_peer;
    std::unique_ptr<CDialogDb> m_db;
    CMessages m_messages;
    CChooser m_chooser;
};

TEST_P(DbDialogs, AReceiverIsAddedRefusedChangedAndDeletedThroughTheDialogs) {
    CWarnUserDlg list(Db(), 0, [] { return CSettingsSnapshot(); });
    list.show();
    EXPECT_EQ(list.List()->topLevelItemCount(), 0) << "the shipped SYSTEM rows are not listed";
    QStringList headers;
    for (int c = 0; c < 3; ++c) {
        headers << list.List()->headerItem()->text(c);
    }
    EXPECT_EQ(headers, QStringList({"Type", "User", "Contact"}));

    // A name with a blank is refused and the dialog stays; then a name that
    // tries to end its statement is stored as typed.
    std::vector<std::string> refusals;
    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Warning Receiver Add");
        EXPECT_EQ(d->OkButton()->text().remove('&'), "Add");
        Choose(d->ModeCombo(), 2);  // pager, SMS, e-mail, telephone
        EXPECT_FALSE(d->CodeEdit()->isVisible());
        Type(d->UserEdit(), "Anna Berg");
        Type(d->ContactEdit(), "anna@example.org");
        Press(d->OkButton());
        refusals.push_back(m_messages.Last());
        EXPECT_TRUE(d->isVisible());
        Type(d->UserEdit(), "O'Brien\");--");
        Press(d->OkButton());
    });
    Press(list.AddButton());
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], "You can not input blank character!");
    ASSERT_EQ(list.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Row(list.List(), 0), QStringList({"Email", "O'Brien\");--", "anna@example.org"}));
    EXPECT_TRUE(PumpUntil([&] { return m_peer.Got(kItemSoundReload); }));

    // A pager receiver with a code: shown as number and code apart when
    // changed.
    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        Choose(d->ModeCombo(), 0);
        EXPECT_TRUE(d->CodeEdit()->isVisible());
        Type(d->UserEdit(), "Ben");
        Type(d->ContactEdit(), "1234");
        Type(d->CodeEdit(), "56");
        Press(d->OkButton());
    });
    Press(list.AddButton());
    ASSERT_EQ(list.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Row(list.List(), 1), QStringList({"BP Pager", "Ben", "1234,56"}));
    // Modify and Delete wait for a receiver to act on.
    list.List()->clearSelection();
    EXPECT_FALSE(list.ModifyButton()->isEnabled());
    EXPECT_FALSE(list.DeleteButton()->isEnabled());
    list.List()->setCurrentItem(list.List()->topLevelItem(1));
    EXPECT_TRUE(list.ModifyButton()->isEnabled());
    EXPECT_TRUE(list.DeleteButton()->isEnabled());
    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Warning Receiver Modify");
        EXPECT_FALSE(d->ModeCombo()->isEnabled());
        EXPECT_EQ(d->ContactEdit()->text(), "1234");
        EXPECT_EQ(d->CodeEdit()->text(), "56");
        Type(d->UserEdit(), "SYSTEM");
        Press(d->OkButton());
        refusals.push_back(m_messages.Last());
        Type(d->UserEdit(), "Benno");
        Type(d->CodeEdit(), "78");
        Press(d->OkButton());
    });
    Press(list.ModifyButton());
    EXPECT_EQ(refusals.back(), "This name is be used\xEF\xBC\x8Cplease use other name!");
    EXPECT_EQ(Row(list.List(), 1), QStringList({"BP Pager", "Benno", "1234,78"}));
    EXPECT_EQ(m_db->Count("select count(*) as n from T_WarnDef where wd_user='Benno' and "
                          "wd_target='1234,78'"),
              16);

    // Delete: Cancel keeps the receiver, OK removes every row of it.
    m_peer.Clear();
    list.List()->setCurrentItem(list.List()->topLevelItem(1));
    m_messages.answer = QMessageBox::Cancel;
    Press(list.DeleteButton());
    EXPECT_EQ(m_messages.Last(), "Are you sure delete?");
    EXPECT_EQ(list.List()->topLevelItemCount(), 2);
    m_messages.answer = QMessageBox::Ok;
    list.List()->setCurrentItem(list.List()->topLevelItem(1));
    Press(list.DeleteButton());
    EXPECT_EQ(list.List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_db->Count("select count(*) as n from T_WarnDef where wd_user='Benno'"), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemSoundReload); }));

    m_peer.Clear();
    list.findChild<QPushButton*>("close")->click();
    EXPECT_FALSE(list.isVisible());
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemSoundReload); }))
        << "closing tells the engine, also when nothing changed";
}

// "Send test" and the format are offered for a webhook and a command only;
// the test goes through the real sender with the contact as it stands,
// unsaved (a webhook in ntfy's form to a server on loopback, a command that
// writes its environment), refuses a contact that is not one, says why a
// send failed, keeps its button disabled while it runs, and the format
// chosen is stored and shown again when the receiver is changed.
TEST_P(DbDialogs, AWebhookOrACommandIsTriedWithSendTestInTheFormatChosen) {
    TempDir web("web");
    PythonPeer server("http_server.py", {web.path()});
    ASSERT_GT(server.port(), 0);
    TempDir out("cmd");
    // The command runs as an account without rights when the test is root.
    chmod(out.path().c_str(), 0777);
    const std::string script = out.file("receiver.sh");
    WriteText(script, "#!/bin/sh\nenv > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    chmod(script.c_str(), 0755);
    const QString url = "http://127.0.0.1:" + QString::number(server.port()) + "/ups-alerts";
    auto tryIt = [&](CReceiverDlg* d) {
        const std::size_t before = m_messages.texts.size();
        Press(d->TestButton());
        EXPECT_FALSE(d->TestButton()->isEnabled()) << "one test at a time";
        EXPECT_TRUE(PumpUntil([&] { return m_messages.texts.size() > before; }, 20000));
        EXPECT_TRUE(PumpUntil([&] { return d->TestButton()->isEnabled(); }));
        return m_messages.Last();
    };

    CWarnUserDlg list(Db(), 0, [] { return CSettingsSnapshot(); });
    list.show();
    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        for (int i = 0; i < 4; ++i) {  // pager, SMS, e-mail, telephone
            Choose(d->ModeCombo(), i);
            EXPECT_FALSE(d->TestButton()->isVisible()) << i;
            EXPECT_FALSE(d->FormatCombo()->isVisible()) << i;
        }
        Choose(d->ModeCombo(), 4);
        const int tall = d->height();
        Choose(d->ModeCombo(), 2);
        EXPECT_LT(d->height(), tall) << "no gap where the format and the test were";
        Choose(d->ModeCombo(), 4);
        EXPECT_TRUE(d->TestButton()->isVisible());
        EXPECT_TRUE(d->FormatCombo()->isVisible());
        EXPECT_FALSE(d->CodeEdit()->isVisible());
        ASSERT_EQ(d->FormatCombo()->count(), 2);
        EXPECT_EQ(d->FormatCombo()->itemText(0), "JSON");
        EXPECT_EQ(d->FormatCombo()->itemText(1), "ntfy");
        Type(d->UserEdit(), "ops");
        Type(d->ContactEdit(), "ftp://127.0.0.1/x");
        Press(d->TestButton());
        EXPECT_NE(m_messages.Last().find("URL"), std::string::npos) << m_messages.Last();
        EXPECT_TRUE(d->TestButton()->isEnabled()) << "nothing was started";
        Type(d->ContactEdit(), url);
        Choose(d->FormatCombo(), 1);
        EXPECT_EQ(tryIt(d), "Test Webhook: Send success");
        Press(d->OkButton());
    });
    Press(list.AddButton());
    const auto posted = ReadRecord(web.path(), 1);
    const std::string body = Field(posted, "body");
    EXPECT_EQ(Field(posted, "path"), "/") << "ntfy's form posts to the server";
    EXPECT_NE(body.find("\"topic\":\"ups-alerts\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"priority\""), std::string::npos) << body;
    ASSERT_EQ(list.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Row(list.List(), 0), QStringList({"Webhook", "ops", url + ",ntfy"}));

    list.List()->setCurrentItem(list.List()->topLevelItem(0));
    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        EXPECT_EQ(d->ContactEdit()->text(), url);
        EXPECT_EQ(d->FormatCombo()->currentText(), "ntfy");
        // Plain JSON now, tried before it is saved.
        Choose(d->FormatCombo(), 0);
        EXPECT_EQ(tryIt(d), "Test Webhook: Send success");
        Press(d->OkButton());
    });
    Press(list.ModifyButton());
    const auto plain = ReadRecord(web.path(), 2);
    EXPECT_EQ(Field(plain, "path"), "/ups-alerts");
    EXPECT_NE(Field(plain, "body").find("\"state\":\"test\""), std::string::npos);
    EXPECT_EQ(Row(list.List(), 0), QStringList({"Webhook", "ops", url}));

    OnNextModal<CReceiverDlg>([&](CReceiverDlg* d) {
        Choose(d->ModeCombo(), 5);
        EXPECT_TRUE(d->TestButton()->isVisible());
        EXPECT_FALSE(d->FormatCombo()->isVisible());
        Type(d->UserEdit(), "script");
        // A failure says why.
        Type(d->ContactEdit(), "/bin/false");
        EXPECT_EQ(tryIt(d), "Test Command: Send fail\n\n/bin/false ended with status 1");
        Type(d->ContactEdit(), QString::fromStdString(script + " " + out.file("env")));
        EXPECT_EQ(tryIt(d), "Test Command: Send success");
        d->reject();
    });
    Press(list.AddButton());
    const std::string env = ReadText(out.file("env"));
    EXPECT_NE(env.find("NOTIFYTYPE=TEST\n"), std::string::npos) << env;
    EXPECT_EQ(list.List()->topLevelItemCount(), 1) << "cancelled: only tried";
}

TEST_P(DbDialogs, TheEventLogListsFiltersRefusesDeletesAndExports) {
    Event(1066, "2026-03-09 10:00:00", "general");
    Event(1058, "2026-03-10 09:00:00", "warning");
    Event(1057, "2026-03-10 10:00:00", "severe, with a comma");
    Event(1058, "2026-03-08 23:59:59", "old");
    CEventLogDlg dialog(&Db(), [] { return kNow; });
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0) << "the dialog is shown before the query";
    dialog.show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.List()->model()->rowCount() == 4; }));
    QAbstractItemModel* rows = dialog.List()->model();
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(rows->data(rows->index(0, 1)).toString(), "Warning Event");
    EXPECT_EQ(rows->data(rows->index(0, 4)).toString(), "old");
    EXPECT_EQ(dialog.Status()->text(), "4 events");
    EXPECT_EQ(dialog.LevelCombo()->currentText(), "All Events");

    Choose(dialog.LevelCombo(), 2);
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->data(rows->index(0, 1)).toString(), "Severity Event");
    Choose(dialog.LevelCombo(), 3);
    ASSERT_EQ(rows->rowCount(), 4);

    // From after to: a message, and the list as it was.
    dialog.FromEdit()->setDate(QDate(2026, 3, 20));
    EXPECT_EQ(m_messages.Last(),
              "The first date lies after the second. Choose a first date that is not later "
              "than the second.");
    EXPECT_EQ(rows->rowCount(), 4);
    dialog.FromEdit()->setDate(QDate(2026, 2, 8));

    // Export the listed events.
    TempDir out("export");
    m_chooser.file = out.file("report.csv");
    dialog.Export();
    EXPECT_EQ(m_messages.Last(), "4 events written to " + out.file("report.csv") + ".");
    EXPECT_NE(ReadText(out.file("report.csv")).find("\"severe, with a comma\""), std::string::npos);

    // Delete before 1 day: 5000 days is put back to 1 first, Cancel keeps
    // the dialog open, OK deletes up to the 8th.
    std::vector<std::string> said;
    OnNextModal<CEventDeleteDlg>([&](CEventDeleteDlg* d) {
        Tick(d->ModeButton(CEventDeleteModel::Mode::kBefore));
        EXPECT_TRUE(d->DaysEdit()->isEnabled());
        Type(d->DaysEdit(), "5000");
        QPushButton* execute = d->findChild<QPushButton*>("execute");
        Press(execute);
        EXPECT_EQ(d->DaysEdit()->text(), "1");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(m_messages.Last().rfind("5000 days are too many", 0), 0u) << m_messages.Last();
        m_messages.answer = QMessageBox::Cancel;
        Press(execute);
        said.push_back(m_messages.Last());
        EXPECT_TRUE(d->isVisible());
        m_messages.answer = QMessageBox::Ok;
        Press(execute);
    });
    dialog.Delete();
    EXPECT_EQ(said, std::vector<std::string>{"Are you sure delete?"});
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(m_db->Count("select count(*) as n from T_Event"), 3);

    // A database that refuses the delete: said so, the list as it was.
    ASSERT_TRUE(Db().ExecuteSQL(
        GetParam() == Backend::kSqlite
            ? "CREATE TRIGGER keep BEFORE DELETE ON T_Event BEGIN SELECT RAISE(ABORT, 'kept'); END"
            : "CREATE TRIGGER keep BEFORE DELETE ON T_Event FOR EACH ROW SIGNAL SQLSTATE '45000' "
              "SET MESSAGE_TEXT = 'kept'"));
    OnNextModal<CEventDeleteDlg>([&](CEventDeleteDlg* d) {
        Tick(d->ModeButton(CEventDeleteModel::Mode::kAll));
        m_messages.answer = QMessageBox::Ok;
        Press(d->findChild<QPushButton*>("execute"));
    });
    dialog.Delete();
    EXPECT_EQ(m_messages.Last(),
              "The event database did not take the change: it may be read-only, or another "
              "program may be writing to it. Nothing was changed; try again later.");
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(m_db->Count("select count(*) as n from T_Event"), 3);
}

TEST_P(DbDialogs, TheEventListFillsInPagesAsItScrolls) {
    ASSERT_TRUE(Db().ExecuteSQL("BEGIN"));
    for (int i = 0; i < 1100; ++i) {
        Event(1058, "2026-03-02 10:00:00", std::to_string(i));
    }
    ASSERT_TRUE(Db().ExecuteSQL("COMMIT"));
    CEventLogDlg dialog(&Db(), [] { return kNow; });
    dialog.show();
    QAbstractItemModel* rows = dialog.List()->model();
    ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() > 0; }));
    EXPECT_EQ(rows->rowCount(), 500);
    EXPECT_EQ(dialog.Status()->text(), "500 events shown; more as the list scrolls down");
    dialog.List()->scrollToBottom();
    ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 1000; }));
    dialog.List()->scrollToBottom();
    ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 1100; }));
    EXPECT_EQ(rows->data(rows->index(1099, 4)).toString(), "0");
}

TEST_P(DbDialogs, APlannedTaskWithAWeekDigit7IsRefusedThenAddedForTheRunner) {
    CScheduleDlg dialog(&Db(), [] { return kNow; });
    dialog.show();
    QStringList headers;
    for (int c = 0; c < 4; ++c) {
        headers << dialog.List()->headerItem()->text(c);
    }
    EXPECT_EQ(headers, QStringList({"task name", "Execute cycle", "Runing time", "Start time"}));
    std::vector<std::string> said;
    OnNextModal<CScheduleEditDlg>([&](CScheduleEditDlg* d) {
        Choose(d->TaskCombo(), 2);
        EXPECT_TRUE(d->WaitEdit()->isEnabled());
        EXPECT_FALSE(d->SleepEdit()->isEnabled());
        Choose(d->RepeatCombo(), 2);
        EXPECT_TRUE(d->WeekEdit()->isEnabled());
        Type(d->WeekEdit(), "17");
        Type(d->WaitEdit(), "15");
        d->accept();
        said.push_back(m_messages.Last());
        EXPECT_TRUE(d->isVisible());
        Type(d->WeekEdit(), "531");
        EXPECT_TRUE(d->findChild<QCheckBox*>("day3")->isChecked());
        d->accept();
    });
    dialog.Add();
    EXPECT_EQ(said,
              std::vector<std::string>{
                  "Choose at least one day of the week (the digits 0 Sunday to 6 Saturday)."});
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 1);
    const QStringList row = Row(dialog.List(), 0);
    EXPECT_EQ(row.mid(0, 3), QStringList({"UPS Self-Test for Specified Minutes",
                                          "EveryWeek Mon, Wed, Fri", "15 minutes"}));
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemCmdReloadSchedules); }));
    EXPECT_EQ(m_db->Count("select count(*) as n from T_Schedule where s_week='135' and "
                          "s_wait=15 and s_state=2 and s_type=2"),
              1);

    m_peer.Clear();
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    m_messages.answer = QMessageBox::Ok;
    dialog.Delete();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemCmdReloadSchedules); }));

    // Without the channel the service cannot be told: said, not kept quiet.
    CGwConfigLibrary::Release();
    OnNextModal<CScheduleEditDlg>([&](CScheduleEditDlg* d) { d->accept(); });
    dialog.Add();
    CGwConfigLibrary::Acquire();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_messages.Last(),
              "The planned tasks were saved, but the service could not be told: it goes on with "
              "the tasks it had until it is restarted.");
}

INSTANTIATE_TEST_SUITE_P(Backends, DbDialogs,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace

int main(int argc, char** argv) {
    DialogTestEnvironment::Install();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CGwConfigLibrary::Acquire();
    const int result = RUN_ALL_TESTS();
    CGwConfigLibrary::Release();
    return result;
}
