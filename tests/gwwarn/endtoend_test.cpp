// Guards the road of one event on the real channel with the real database:
// status items sent by another process make one t_event row, one result-log
// record per active definition (the shipped pop-up and sound rows, a network
// message to loopback, an e-mail to an SMTP server on loopback), and item
// 259, with the embedded database and with a MariaDB server reached through
// the settings file's [DATABASE] section; and a flapping line, warned once
// per interval with the repeats counted, whose event rows are kept to
// affairmax, on both.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>

#include "contracts/events.h"
#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "ovdb/dbtestenv.h"
#include "ovwarn/peers.h"
#include "warnfixture.h"

namespace {

using warntest::Eventually;

int RunPeer(const std::vector<std::string>& groups) {
    std::vector<std::string> args = {AW_WARN_PEER, warntest::TestChannel()};
    args.insert(args.end(), groups.begin(), groups.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int UdpPort(int* fd) {
    *fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The number of T_Event rows of an event.
int CountEvents(COvDB& db, int eventId) {
    const std::string sql = "select e_id from T_Event where et_id=" + std::to_string(eventId);
    int n = 0;
    if (db.Open(sql.c_str()) && db.MoveFirst()) {
        while (!db.IsEof()) {
            ++n;
            if (!db.MoveNext()) {
                break;
            }
        }
    }
    return n;
}

class EndToEnd : public warntest::EngineFixture, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        warntest::EngineFixture::SetUp();
        if (GetParam() == Backend::kMariaDb) {
            AW_REQUIRE_MARIADB();
            m_mariadb = std::make_unique<PrivateMariaDb>();
            ASSERT_TRUE(m_mariadb->ok());
            const MariaDbServer& server = MariaDbServer::Get();
            const std::size_t colon = server.host.find(':');
            std::ofstream(m_home.file(kSettingsFileName), std::ios::app)
                << "\n[DATABASE]\nbackend=mysql\nname=" << m_mariadb->name()
                << "\nhost=" << server.host.substr(0, colon)
                << "\nport=" << (colon == std::string::npos ? "0" : server.host.substr(colon + 1))
                << "\nuser=" << server.user << "\npassword=" << server.password << "\n";
            const std::string command = std::string(AW_DBINIT) + " --schema " + AW_SCHEMA_SQL +
                                        " --catalogue " + AW_CATALOGUE_SQL + " --config '" +
                                        m_home.file(kSettingsFileName) + "' >/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    int Connect(COvDB& db) {
        if (m_mariadb) {
            return m_mariadb->Connect(db);
        }
        return db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.file("gridwarden.mdb"))
                .c_str());
    }

    std::unique_ptr<PrivateMariaDb> m_mariadb;
};

TEST_P(EndToEnd, StatusFromAnotherProcessIsRecordedWarnedOnEveryChannelAndAnnounced) {
    TempDir mail("mail");
    PythonPeer smtp("smtp_server.py", {mail.path()});
    ASSERT_GT(smtp.port(), 0);
    int udp = -1;
    const int udpPort = UdpPort(&udp);
    m_home.SetSetting("WARNING", "netmsgbroadcast", "127.0.0.1");
    m_home.SetSetting("WARNING", "netmsgport", std::to_string(udpPort));
    // Besides the shipped rows of "SYSTEM" (pop-up and sound): a network
    // message and an e-mail for the mains failure.
    COvDB db;
    ASSERT_TRUE(Connect(db));
    ASSERT_TRUE(db.ExecuteSQL(
        "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, "
        "wd_active) VALUES (1058, 5, 'Anna', ' ', 'AC Fail', ' ', 1, 1)"));
    ASSERT_TRUE(db.ExecuteSQL(
        "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, "
        "wd_active) VALUES (1058, 3, 'Anna', 'anna@example.org', 'AC Fail', 'Mains failed', 2, "
        "1)"));
    if (!m_mariadb) {
        // The fixture's file starts without definitions: the shipped rows of
        // 1058 go back in, as awdbinit put them on the server.
        ASSERT_TRUE(db.ExecuteSQL(
            "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
            "wd_userid, wd_active) VALUES (1058, 4, 'SYSTEM', ' ', 'utilfail.wav', ' ', 0, 1)"));
        ASSERT_TRUE(db.ExecuteSQL(
            "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
            "wd_userid, wd_active) VALUES (1058, 6, 'SYSTEM', '1', 'AC Fail', ' ', 0, 1)"));
    }
    Store({{kItemIsWindow, 1},
           {kItemIsBroadcast, 1},
           {kItemIsEmail, 1},
           {kItemRecordEvents, 1},
           {kItemLink, 1},
           {kItemComm, 301}});
    StoreText(kItemSmtpAddr, "127.0.0.1:" + std::to_string(smtp.port()));
    StoreText(kItemSendEmaill, "ups@example.org");
    Start();

    ASSERT_EQ(RunPeer({"560=0", "560=1"}), 0);
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 1));
    EXPECT_EQ(m_service.Ints(kItemEventWarned), std::vector<int>{kEventMainsFailed});
    ASSERT_TRUE(Eventually([&] { return Engine().PendingEventRows() == 0; }));
    EXPECT_EQ(CountEvents(db, kEventMainsFailed), 1);
    ASSERT_TRUE(m_home.WaitForResults(4, 20000));
    std::map<std::string, int> statuses;
    for (const CWarnResultLog::Record& r : m_home.Results()) {
        ++statuses[r.status];
    }
    // The shipped definitions of 1058: the sound (its channel is off here)
    // and the pop-up.
    EXPECT_EQ(statuses["Speaker Invalid data"], 1);
    EXPECT_EQ(statuses["Window Information Send success"], 1);
    EXPECT_EQ(statuses["NT Message Send success"], 1);
    EXPECT_EQ(statuses["Email Send success"], 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // deliberate: no fifth comes
    EXPECT_EQ(m_home.Results().size(), 4u) << "one record per definition";
    EXPECT_EQ(Field(ReadRecord(mail.path(), 1), "Subject"),
              "[" + warntest::HostName() + "] AC Fail");
    pollfd p{udp, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    close(udp);
}

// A flapping line, on the engine's clock that the test moves: each event's
// first onset is warned, the later ones within the interval are held back
// and go out counted when it is over, the line's last state last; every
// onset is announced with 259 and recorded, and the table keeps only the
// newest affairmax rows.
TEST_P(EndToEnd, AFlappingLineIsWarnedOncePerIntervalAndKeepsAffairmaxRows) {
    std::atomic<std::int64_t> now{1000};
    m_options.clockMs = [&now] { return now.load(); };
    m_home.SetSetting("WARNING", "warninterval", "60");
    if (!m_mariadb) {
        m_home.Define(kEventMainsFailed, kWarnTypePopup, "SYSTEM", "1", "AC Fail");
        m_home.Define(ClearingEventOf(kEventMainsFailed), kWarnTypePopup, "SYSTEM", "0",
                      "AC Normal");
    }
    Store({{kItemIsWindow, 1}, {kItemRecordEvents, 1}, {kItemAffairMax, 3}});
    Start();
    auto popups = [&] {
        std::vector<std::string> texts;
        for (const CWarnResultLog::Record& r : m_home.Results()) {
            if (r.status.rfind("Window Information", 0) == 0) {
                texts.push_back(r.text);
            }
        }
        return texts;
    };
    // Onsets: fail, normal, fail, normal, fail (the first 0 only arms).
    for (int value : {0, 1, 0, 1, 0, 1}) {
        SendItem(warntest::IntItem(value, kItemMainsFailed));
        now += 100;
    }
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 5)) << "every onset is announced";
    EXPECT_TRUE(Eventually([&] { return popups().size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing more comes
    EXPECT_EQ(popups(), (std::vector<std::string>{"AC Fail", "AC Normal"}));

    now += 60000;
    EXPECT_EQ(Engine().SendDueWarnings(), -1);
    EXPECT_TRUE(Eventually([&] { return popups().size() == 4; }));
    EXPECT_EQ(popups(), (std::vector<std::string>{"AC Fail", "AC Normal", "AC Normal",
                                                  "AC Fail (2 times since the last warning)"}));

    ASSERT_TRUE(Eventually([&] { return Engine().PendingEventRows() == 0; }));
    COvDB db;
    ASSERT_TRUE(Connect(db));
    ASSERT_TRUE(db.Open("select et_id from T_Event order by e_id"));
    std::vector<int> kept;
    db.MoveFirst();
    while (!db.IsEof()) {
        kept.push_back(db.GetIntValue("et_id"));
        if (!db.MoveNext()) {
            break;
        }
    }
    const int normal = static_cast<int>(ClearingEventOf(kEventMainsFailed));
    EXPECT_EQ(kept, (std::vector<int>{kEventMainsFailed, normal, kEventMainsFailed}));
}

INSTANTIATE_TEST_SUITE_P(Backends, EndToEnd, ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
