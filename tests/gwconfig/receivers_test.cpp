// Guards the warning receivers against the real event database, the same
// suite on SQLite and on MariaDB: the rows a new receiver gets on each
// channel and UPS type, the list (without "SYSTEM"), renaming and deleting,
// names and numbers that try to break out of their statements, the rewrite
// of a channel's rows after its page is saved, and a database that refuses
// a change half way, is read-only or is locked by another program: nothing
// half-written, a clear message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "dialogdb.h"
#include "dialogtestenv.h"
#include "groupfixture.h"
#include "gwconfig/receivermodel.h"
#include "gwconfig/warnchannels.h"
#include "gwconfig/warndeftable.h"
#include "ovdb/ovadoex.h"
#include "support/stranger.h"

namespace {

const bool kInstalled = (DialogTestEnvironment::Install(), true);

using gwtest::CDialogDb;
using gwtest::Snapshot;

const char* const kWriteFailed =
    "The event database did not take the change: it may be read-only, or another program may be "
    "writing to it. Nothing was changed; try again later.";

// The pager settings of a service: AC fail and overheat paged, codes set.
const char* const kPagerSettings =
    "1296=1 1312=11 1328=12 1297=0 1313=13 1329=14 1299=1 1315=21 1331=22 1303=1 1318=31 1334=32";

std::vector<WarnTypeName> Types(CWarnDefTable& table) {
    std::vector<WarnTypeName> types;
    EXPECT_TRUE(table.WarnTypes(&types));
    return types;
}

// The receiver's rows as "event:desc:active", in wd_id order.
std::string Rows(COvDB& db, int userId) {
    std::string out;
    const std::string sql =
        "select et_id, wd_desc, wd_active, wd_user, wd_target from T_WarnDef where wd_userid=" +
        std::to_string(userId) + " order by wd_id";
    if (db.Open(sql.c_str()) && db.MoveFirst()) {
        while (!db.IsEof()) {
            // Each getter's text lasts until the next call: one at a time.
            const int event = db.GetIntValue("et_id");
            const std::string desc = db.GetStringValue("wd_desc");
            const int active = db.GetIntValue("wd_active");
            out += (out.empty() ? "" : " ") + std::to_string(event) + ":" + desc + ":" +
                   std::to_string(active);
            if (!db.MoveNext()) {
                break;
            }
        }
    }
    return out;
}

int RowCount(CDialogDb& d, const std::string& where = "") {
    return d.Count("select count(*) as n from T_WarnDef" +
                   (where.empty() ? "" : " where " + where));
}

// Adds a receiver through the dialog's model, as OK does.
bool Add(CDialogDb& d, int channelIndex, const std::string& user, const std::string& number,
         const std::string& code, int upsType, const char* settings, std::string* message,
         int userId = 1) {
    CWarnDefTable table(d.Db());
    CReceiverModel model(Types(table), userId);
    model.Select(channelIndex);
    model.user = user;
    model.number = number;
    model.code = code;
    return model.Validate(message) && model.Store(table, upsType, Snapshot(settings), message);
}

class Receivers : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_DIALOG_DB_OR_SKIP(GetParam());
        m_db = std::make_unique<CDialogDb>(GetParam());
        ASSERT_TRUE(m_db->ok());
        m_shipped = RowCount(*m_db);
    }
    CDialogDb& D() { return *m_db; }

    std::unique_ptr<CDialogDb> m_db;
    int m_shipped = 0;
};

TEST_P(Receivers, TheChannelsOfferedAreTheOnesWithReceivers) {
    CWarnDefTable table(D().Db());
    CReceiverModel model(Types(table), 1);
    std::vector<int> channels;
    for (const WarnTypeName& t : model.Channels()) {
        channels.push_back(t.channel);
    }
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 7, 8, 9}));
}

TEST_P(Receivers, APagerReceiverGetsTwoRowsPerConditionWithItsCodes) {
    std::string message;
    ASSERT_TRUE(Add(D(), 0, "Anna", "1234", "56", 0, kPagerSettings, &message)) << message;
    EXPECT_EQ(Rows(D().Db(), 1),
              "1058:11:1 1074:12:1 1057:13:0 1073:14:0 1061:0:0 1077:0:0 1062:21:1 1078:22:1 "
              "1064:0:0 1080:0:0 1063:0:0 1079:0:0 1065:31:1 1081:32:1 1066:0:0 1082:0:0");
    EXPECT_EQ(RowCount(D(), "wd_target='1234,56'"), 16);

    // Opened for modification, the number and the code are apart again.
    CWarnDefTable table(D().Db());
    std::vector<ReceiverListRow> list;
    int highest = 0;
    ASSERT_TRUE(table.ListReceivers(&list, &highest));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(highest, 1);
    CReceiverModel modify(Types(table), list[0].userId, list[0].channel, list[0].user,
                          list[0].contact);
    EXPECT_EQ(modify.number, "1234");
    EXPECT_EQ(modify.code, "56");
    EXPECT_FALSE(modify.ChannelEnabled());

    // A contact-signal UPS pages mains and battery only.
    ASSERT_TRUE(Add(D(), 0, "Ben", "999", "", 1, kPagerSettings, &message, 2)) << message;
    EXPECT_EQ(Rows(D().Db(), 2), "1058:11:1 1074:12:1 1057:13:0 1073:14:0");
}

TEST_P(Receivers, SmsAndEmailReceiversGetARowPerEventType) {
    std::string message;
    ASSERT_TRUE(Add(D(), 1, "Carl", "+491711234567", "", 1, "", &message)) << message;
    EXPECT_EQ(RowCount(D(), "wd_userid=1"), 8) << "a contact-signal UPS: eight events";
    EXPECT_EQ(RowCount(D(), "wd_userid=1 and wd_desc='1' and wd_active=1"), 8);
    ASSERT_TRUE(Add(D(), 2, "Dora", "dora@example.org", "", 0, "", &message, 2)) << message;
    const int types = D().Count("select count(*) as n from T_Event_Type");
    EXPECT_EQ(RowCount(D(), "wd_userid=2"), types);
    EXPECT_EQ(RowCount(D(),
                       "wd_userid=2 and et_id=1058 and wd_desc='AC Fail' and "
                       "wd_memo='AC Fail'"),
              1);
}

TEST_P(Receivers, WebhookAndCommandReceiversGetARowPerEventTypeAndKeepTheirFormat) {
    std::string message;
    CWarnDefTable table(D().Db());
    CReceiverModel hook(Types(table), 1);
    hook.Select(4);
    ASSERT_EQ(hook.Channel(), 8);
    EXPECT_TRUE(hook.FormatShown() && hook.TestShown() && !hook.CodeShown());
    hook.user = "Ops";
    hook.number = "https://ntfy.example/ups";
    hook.format = WebhookFormat::kNtfy;
    ASSERT_TRUE(hook.Validate(&message) && hook.Store(table, 0, Snapshot(""), &message)) << message;
    const int types = D().Count("select count(*) as n from T_Event_Type");
    EXPECT_EQ(RowCount(D(),
                       "wd_userid=1 and wt_id=8 and wd_active=1 and "
                       "wd_target='https://ntfy.example/ups,ntfy'"),
              types);
    EXPECT_EQ(RowCount(D(), "wd_userid=1 and et_id=1058 and wd_desc='AC Fail'"), 1);
    CReceiverModel modify(Types(table), 1, 8, "Ops", "https://ntfy.example/ups,ntfy");
    EXPECT_EQ(modify.number, "https://ntfy.example/ups");
    EXPECT_EQ(modify.format, WebhookFormat::kNtfy);

    // A command line keeps its blanks; a contact-signal UPS tells it eight events.
    ASSERT_TRUE(
        Add(D(), 5, "Script", "/usr/local/bin/notify --to 'ops team'", "", 1, "", &message, 2))
        << message;
    EXPECT_EQ(RowCount(D(),
                       "wd_userid=2 and wt_id=9 and "
                       "wd_target='/usr/local/bin/notify --to ''ops team'''"),
              8);
}

TEST_P(Receivers, ATelephoneReceiverGetsTheVoiceFilesOfItsEvents) {
    std::string message;
    ASSERT_TRUE(Add(D(), 3, "Emil", "+4930123456", "", 0, "1409=\"mains.wav\" 1425=\"\"", &message))
        << message;
    const std::string rows = Rows(D().Db(), 1);
    EXPECT_EQ(rows.substr(0, 49), "1058:mains.wav:1 1057:batlowfaile.wav:1 1074: :0 ");
    EXPECT_EQ(RowCount(D(), "wd_userid=1"), 14);
    ASSERT_TRUE(Add(D(), 3, "Fay", "112", "", 1, "", &message, 2)) << message;
    EXPECT_EQ(RowCount(D(), "wd_userid=2"), 4);
}

TEST_P(Receivers, HostileNamesAreStoredAsTyped) {
    const std::string names[] = {
        "O'Brien",
        "Robert\");DELETE_FROM_T_WarnDef;--",
        "x'OR'1'='1",
        "C:\\temp\\",
        "%s%n%d%x",
        "Zo\xC3\xAB\xE6\x97\xA5\xE6\x9C\xAC",  // Zoë日本
        "O\xE2\x80\x99"
        "Brien",  // O’Brien
    };
    int id = 0;
    for (const std::string& name : names) {
        std::string message;
        ASSERT_TRUE(Add(D(), 2, name, "a@example.org", "", 1, "", &message, ++id))
            << name << ": " << message;
    }
    CWarnDefTable table(D().Db());
    std::vector<ReceiverListRow> list;
    int highest = 0;
    ASSERT_TRUE(table.ListReceivers(&list, &highest));
    ASSERT_EQ(list.size(), std::size(names));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].user, names[i]);
    }
    EXPECT_EQ(RowCount(D()), m_shipped + 8 * static_cast<int>(std::size(names)))
        << "no statement ran beyond its own";

    // Renamed to another hostile name, every row of the receiver follows.
    ASSERT_TRUE(table.Modify(1, "'; DROP TABLE T_WarnDef; --", "b@example.org"));
    EXPECT_EQ(RowCount(D(),
                       "wd_userid=1 and wd_user='''; DROP TABLE T_WarnDef; --' and "
                       "wd_target='b@example.org'"),
              8);
}

struct BadReceiver {
    const char* name;
    int channel;  // position in the combo: pager, SMS, e-mail, telephone, webhook, command
    const char* user;
    const char* number;
    const char* code;
    const char* message;
};

class ReceiverChecks : public ::testing::TestWithParam<BadReceiver> {};

TEST_P(ReceiverChecks, RefuseWithTheirMessage) {
    const BadReceiver& c = GetParam();
    const std::vector<WarnTypeName> types = {{1, "BP Pager"}, {2, "SMS"},        {3, "Email"},
                                             {4, "Speaker"},  {5, "NT Message"}, {6, "Window"},
                                             {7, "Voice"},    {8, "Webhook"},    {9, "Command"}};
    CReceiverModel model(types, 1);
    model.Select(c.channel);
    model.user = c.user;
    model.number = c.number;
    model.code = c.code;
    std::string message;
    EXPECT_FALSE(model.Validate(&message));
    EXPECT_EQ(message, c.message);
}

const BadReceiver kBadReceivers[] = {
    {"system", 2, "SYSTEM", "a@example.org", "",
     "This name is be used\xEF\xBC\x8Cplease use other name!"},
    {"system_any_case", 2, "System", "a@example.org", "",
     "This name is be used\xEF\xBC\x8Cplease use other name!"},
    {"no_name", 1, "", "123", "", "User name can not empty!"},
    {"blank_in_name", 1, "Anna Berg", "123", "", "You can not input blank character!"},
    {"tab_in_number", 1, "Anna", "12\t3", "", "You can not input blank character!"},
    {"line_break_in_name", 1, "Anna\nBcc", "123", "", "You can not input blank character!"},
    {"ideographic_space", 1,
     "Anna\xE3\x80\x80"
     "B",
     "123", "", "You can not input blank character!"},
    {"no_pager_number", 0, "Anna", "", "", "Pager number can not empty!"},
    {"no_mobile", 1, "Anna", "", "", "Mobile Telephone can not empty!"},
    {"no_address", 2, "Anna", "", "", "Email address cannot empty!"},
    {"address_without_full_stop", 2, "Anna", "anna@localhost", "", "Email address error!"},
    {"two_addresses", 2, "Anna", "a@example.org,b@example.org", "", "Email address error!"},
    {"no_telephone", 3, "Anna", "", "", "Telephone can not empty!"},
    {"modem_command_in_number", 3, "Anna", "0301234;ATH", "",
     "The telephone number may hold only the digits 0 to 9, * and #, with a + in front, at most "
     "20 of them."},
    {"letters_in_mobile", 1, "Anna", "+49abc", "",
     "The mobile phone number may hold only the digits 0 to 9, * and #, with a + in front, at "
     "most 20 of them."},
    {"pause_in_pager_number", 0, "Anna", "12,34", "",
     "The pager number may hold only the digits 0 to 9, * and #, with a + in front, at most 20 "
     "of them."},
    {"dial_modifier_in_code", 0, "Anna", "1234", "5W6",
     "The information code may hold only the digits 0 to 9, * and #."},
    {"pager_contact_too_long", 0, "Anna", "12345678901234567890", "1234",
     "The contact may hold at most 23 characters."},
    {"no_webhook_url", 4, "Ops", "", "", "Webhook URL can not empty!"},
    {"webhook_not_http", 4, "Ops", "ftp://h/x", "",
     "The webhook URL must begin with http:// or https:// and name a host."},
    {"blank_in_webhook_url", 4, "Ops", "https://h/a b", "", "You can not input blank character!"},
    {"no_command", 5, "Ops", "", "", "Command can not empty!"},
    {"unclosed_quote_in_command", 5, "Ops", "/bin/notify 'ops", "",
     "The command line has an unclosed quote or ends in a backslash."},
    {"name_too_long", 1, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "123", "",
     "The user name may hold at most 50 characters."},
};

INSTANTIATE_TEST_SUITE_P(Table, ReceiverChecks, ::testing::ValuesIn(kBadReceivers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Receivers, TheListLeavesOutSystemAndDeletingRemovesEveryRow) {
    std::string message;
    ASSERT_TRUE(Add(D(), 1, "Gus", "0171", "", 1, "", &message, 1));
    ASSERT_TRUE(Add(D(), 2, "Hanna", "h@example.org", "", 1, "", &message, 2));
    CWarnDefTable table(D().Db());
    std::vector<ReceiverListRow> list;
    int highest = 0;
    ASSERT_TRUE(table.ListReceivers(&list, &highest));
    ASSERT_EQ(list.size(), 2u) << "the shipped SYSTEM rows are not listed";
    EXPECT_EQ(list[0], (ReceiverListRow{2, "SMS", "Gus", "0171", 1}));
    EXPECT_EQ(list[1].type, "Email");
    EXPECT_EQ(highest, 2);

    ASSERT_TRUE(table.Delete(1));
    EXPECT_EQ(RowCount(D(), "wd_userid=1"), 0);
    EXPECT_EQ(RowCount(D(), "wd_userid=2"), 8);
    ASSERT_TRUE(table.ListReceivers(&list, &highest));
    EXPECT_EQ(list.size(), 1u);
}

TEST_P(Receivers, SavingAPageRewritesItsChannelsRowsForEveryReceiver) {
    std::string message;
    ASSERT_TRUE(Add(D(), 0, "Ida", "111", "", 0, kPagerSettings, &message, 1));
    ASSERT_TRUE(Add(D(), 0, "Jan", "222", "7", 0, kPagerSettings, &message, 2));
    CWarnDefTable table(D().Db());
    bool rewritten = false;
    // The pager page saved with AC fail off and a new battery code.
    ASSERT_TRUE(table.RewriteChannel(
        kChannelPager, 0, Snapshot("1296=0 1312=11 1328=12 1297=1 1313=77 1329=78"), &rewritten));
    EXPECT_TRUE(rewritten);
    for (int id : {1, 2}) {
        EXPECT_EQ(Rows(D().Db(), id).substr(0, 39), "1058:11:0 1074:12:0 1057:77:1 1073:78:1");
    }

    // The sound page: the SYSTEM rows take the new files; an empty file
    // switches its event off.
    ASSERT_TRUE(table.RewriteChannel(kChannelSound, 1,
                                     Snapshot("1376=1 1377=\"siren.wav\" 1394=\"\""), &rewritten));
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(RowCount(D(), "wt_id=4 and et_id=1058 and wd_desc='siren.wav' and wd_active=1"), 1);
    EXPECT_EQ(RowCount(D(), "wt_id=4 and et_id=1073 and wd_active=0"), 1);
    EXPECT_EQ(RowCount(D(), "wt_id=4 and et_id=1065 and wd_desc='disconnect.wav'"), 1)
        << "the disconnection keeps its own sound";
    EXPECT_EQ(RowCount(D(), "wt_id=4 and et_id=1061 and wd_desc='bypass.wav'"), 1)
        << "a contact-signal UPS leaves the bypass row alone";
    // A play count of 0 leaves the rows as they are.
    ASSERT_TRUE(
        table.RewriteChannel(kChannelSound, 0, Snapshot("1376=0 1377=\"x.wav\""), &rewritten));
    EXPECT_FALSE(rewritten);
    // A channel without receivers has nothing to rewrite.
    ASSERT_TRUE(table.RewriteChannel(kChannelVoice, 0, Snapshot(""), &rewritten));
    EXPECT_FALSE(rewritten);
}

TEST_P(Receivers, AStatementRefusedHalfWayLeavesNoRowOfTheReceiver) {
    // The table refuses the fifth row of a pager receiver (the bypass).
    const char* refuse =
        GetParam() == Backend::kSqlite
            ? "CREATE TRIGGER no_bypass BEFORE INSERT ON T_WarnDef WHEN NEW.wt_id=1 AND "
              "NEW.et_id=1061 BEGIN SELECT RAISE(ABORT, 'refused'); END"
            : "ALTER TABLE T_WarnDef ADD CONSTRAINT no_bypass CHECK (wt_id <> 1 OR et_id <> 1061)";
    ASSERT_TRUE(D().Db().ExecuteSQL(refuse));
    std::string message;
    EXPECT_FALSE(Add(D(), 0, "Kai", "333", "", 0, kPagerSettings, &message));
    EXPECT_EQ(message, kWriteFailed);
    EXPECT_EQ(RowCount(D()), m_shipped) << "nothing half-written";
    // Rows that are taken still go in whole.
    ASSERT_TRUE(Add(D(), 0, "Kai", "333", "", 1, kPagerSettings, &message)) << message;
    EXPECT_EQ(RowCount(D(), "wd_userid=1"), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, Receivers,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// The file cases need a file: SQLite only.

TEST(ReceiversFile, AReadOnlyDatabaseRefusesWithAMessageAndChangesNothing) {
    if (!Stranger::IsRoot()) {
        GTEST_SKIP() << "needs root to become another user";
    }
    auto d = std::make_unique<CDialogDb>(Backend::kSqlite);
    ASSERT_TRUE(d->ok());
    const std::string file = d->File();
    const int before = RowCount(*d);
    // The console of a user who may read the database but not write it;
    // the child must not inherit the parent's connection.
    d->Disconnect();
    chmod(file.substr(0, file.rfind('/')).c_str(), 0755);
    chmod(file.c_str(), 0644);
    Stranger user([&] {
        COvDB db;
        if (!db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file).c_str())) {
            return std::string("no connection");
        }
        CWarnDefTable table(db);
        std::vector<WarnTypeName> types;
        if (!table.WarnTypes(&types)) {
            return std::string("cannot read");
        }
        CReceiverModel model(types, 1);
        model.Select(2);
        model.user = "Lea";
        model.number = "lea@example.org";
        std::string message;
        if (!model.Validate(&message) || model.Store(table, 0, CSettingsSnapshot(), &message)) {
            return std::string("stored");
        }
        return message;
    });
    EXPECT_EQ(user.said(), kWriteFailed);
    user.Leave();
    ASSERT_TRUE(d->Reconnect());
    EXPECT_EQ(RowCount(*d), before);
}

TEST(ReceiversFile, ADatabaseLockedByAnotherProgramRefusesAndIsLeftAsItWas) {
    // The lock outlasts a busy time-out of half a second, not the real 10 s.
    struct ShortBusyTimeout {
        ShortBusyTimeout() { COvAdoEx::SetBusyTimeoutMs(500); }
        ~ShortBusyTimeout() { COvAdoEx::SetBusyTimeoutMs(0); }
    } shortWait;
    CDialogDb d(Backend::kSqlite);
    ASSERT_TRUE(d.ok());
    const int before = RowCount(d);
    // Another program holds the file's write lock for as long as its input
    // stays open.
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t locker = fork();
    if (locker == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl("/usr/bin/python3", "python3", "-c",
              "import sqlite3,sys\n"
              "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
              "c.execute('BEGIN EXCLUSIVE')\n"
              "print('locked',flush=True)\n"
              "sys.stdin.read()\n",
              d.File().c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // The line may come in more than one piece.
    std::string said;
    char c = 0;
    while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) {
        said += c;
    }
    ASSERT_EQ(said, "locked\n");

    CWarnDefTable table(d.Db());
    std::vector<WarnDefRow> rows = NewReceiverRows(kChannelEmail, "Max", "max@example.org", 1, 1,
                                                   CSettingsSnapshot(), {{1058, "AC Fail"}});
    EXPECT_FALSE(table.Insert(rows)) << "the busy time-out ends the wait";
    close(in[1]);
    close(out[0]);
    int status = 0;
    waitpid(locker, &status, 0);
    EXPECT_EQ(RowCount(d), before);
    EXPECT_TRUE(table.Insert(rows)) << "once the lock is gone the change goes in";
}

}  // namespace
