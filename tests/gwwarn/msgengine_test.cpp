// Guards the warning engine on a real channel with the shipped database: an
// event is warned once per onset (never for a condition that held at
// start), recorded in t_event with the link it was seen over, its active
// definitions delivered in order and each recorded, and item 259 sent after;
// the switches and restart items, the capacity threshold, the log window,
// the voice channel's items, and the quit item of the destruction.
#include "gwwarn/msgengine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "contracts/channels.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnrequest.h"
#include "ovapi/runmarker.h"
#include "ovapi/statedirectory.h"
#include "ovwarn/netmessageblock.h"
#include "warnfixture.h"

namespace {

using warntest::CPeer;
using warntest::Eventually;

// A UDP socket on a loopback port: where the network messages go.
class UdpReceiver {
public:
    UdpReceiver() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            m_port = ntohs(a.sin_port);
        }
    }
    ~UdpReceiver() { close(m_fd); }
    int port() const { return m_port; }
    // The next datagram, or "" after timeoutMs.
    std::string Receive(int timeoutMs = 10000) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        char buffer[2048];
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

using EngineTest = warntest::EngineFixture;

TEST_F(EngineTest, AnEventIsWarnedOncePerOnsetRecordedAndAnnounced) {
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Anna", "1", "first");
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Bert", "2", "inactive", " ", 0);
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Carl", "2", "second");
    m_home.Define(ClearingEventOf(kEventMainsFailed), kWarnTypePopup, "Anna", "0", "back");
    Store({{kItemIsWindow, 1}, {kItemRecordEvents, 1}, {kItemLink, 1}, {kItemComm, 3}});
    // A restart: the run before warned of the mains failure.
    ASSERT_TRUE(WriteStateFile("warned-crises", "1058\n"));
    Start();
    // The mains had already failed when the engine started: no warning
    // until they return, which is then the first event.
    Send({{kItemMainsFailed, 1}});
    Send({{kItemMainsFailed, 1}});
    EXPECT_TRUE(m_service.Ints(kItemEventWarned).empty());
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 2));
    EXPECT_EQ(m_service.Ints(kItemEventWarned),
              (std::vector<int>{int(ClearingEventOf(kEventMainsFailed)), kEventMainsFailed}));
    // 259 comes after the deliveries: both active pop-ups are recorded, in
    // the order of their definitions.
    std::vector<CWarnResultLog::Record> results = m_home.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].text, "back");
    EXPECT_EQ(results[1].from, "User:Anna ");
    EXPECT_EQ(results[1].text, "first");
    EXPECT_EQ(results[2].text, "second");
    EXPECT_EQ(results[2].status, "Window Information Send success");
    std::vector<WarnListRow> rows = Engine().PopupRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "second");
    EXPECT_EQ(rows[0].number, "0003");
    EXPECT_EQ(rows[0].type, "Error");
    EXPECT_EQ(rows[1].type, "Warning");
    EXPECT_EQ(rows[2].type, "Information");
    auto events = Rows();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1],
              std::make_tuple(int(kEventMainsFailed), std::string("COM3"), std::string("AC Fail")));
    // The same value again is the same onset.
    Send({{kItemMainsFailed, 1}});
    EXPECT_EQ(m_service.Ints(kItemEventWarned).size(), 2u);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(m_home.Results().size(), 3u);
}

TEST_F(EngineTest, EventsAreRecordedOnlyWhileRecordingIsOnWithTheirTextsIntact) {
    ASSERT_TRUE(
        m_home.Sql("UPDATE T_Event_Type SET et_desc='AC \"Fail\" O''Neil' WHERE et_id=1058"));
    Store({{kItemLink, 2}});
    m_service.SendItem(COvfData("ups'host", kItemIp));
    Start();
    MainsFailAndReturn();
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 2));
    EXPECT_TRUE(Rows().empty()) << "recording is off unless item 1543 says 1";
    Send({{kItemRecordEvents, 1}});
    MainsFailAndReturn();
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 4));
    auto events = Rows();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_tuple(int(kEventMainsFailed), std::string("ups'host"),
                                         std::string("AC \"Fail\" O'Neil")));
    // The link follows the base settings when their closing item arrives.
    Send({{kItemLink, 1}, {kItemComm, 301}, {kItemCmdBaseSettings, 1}});
    EXPECT_EQ(Engine().LinkDescription(), "USB");
}

TEST_F(EngineTest, AnEventRecordedJustBeforeTheEndIsStillWritten) {
    Store({{kItemRecordEvents, 1}});
    Start();
    MainsFail();
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 1));
    m_warn.reset();
    EXPECT_EQ(m_home.Events().size(), 1u);
}

TEST_F(EngineTest, AChannelThatIsOffRecordsInvalidDataAndFollowsItsRestartItem) {
    UdpReceiver udp;
    ASSERT_GT(udp.port(), 0);
    m_home.SetSetting("WARNING", "netmsgbroadcast", "127.0.0.1");
    m_home.SetSetting("WARNING", "netmsgport", std::to_string(udp.port()));
    m_home.Define(kEventMainsFailed, kWarnTypeNetMessage, "Anna", " ", "AC Fail");
    Store({{kItemBroadcastNum, 2}});
    Start();
    EXPECT_FALSE(Engine().HasWorker(kWarnTypeNetMessage));
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(1));
    EXPECT_EQ(m_home.Results()[0].result, CWarnResultLog::kInvalidData);
    EXPECT_EQ(m_home.Results()[0].status, "NT Message Invalid data");

    Send({{kItemIsBroadcast, 1}, {kItemCmdNetMsgSettings, 1}});
    EXPECT_TRUE(Engine().HasWorker(kWarnTypeNetMessage));
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    // Sent twice (the net option), from this computer to every computer.
    for (int copy = 0; copy < 2; ++copy) {
        std::string datagram = udp.Receive();
        NetMessage message;
        ASSERT_TRUE(ParseNetMessageBlock(reinterpret_cast<const BYTE*>(datagram.data()),
                                         datagram.size(), message))
            << copy;
        EXPECT_EQ(message.from.rfind("HostName:", 0), 0u);
        EXPECT_EQ(message.target, "*");
        EXPECT_EQ(message.text.rfind("[" + warntest::HostName() + "] AC Fail; at ", 0), 0u)
            << message.text;
    }
    ASSERT_TRUE(m_home.WaitForResults(2));
    EXPECT_EQ(m_home.Results()[1].status, "NT Message Send success");

    Send({{kItemIsBroadcast, 0}, {kItemCmdNetMsgSettings, 1}});
    EXPECT_FALSE(Engine().HasWorker(kWarnTypeNetMessage));
}

TEST_F(EngineTest, AFailedDeliveryIsRecordedAndTheWorkerGoesOn) {
    UdpReceiver udp;
    m_home.SetSetting("WARNING", "netmsgbroadcast", "no-such-host.invalid");
    m_home.SetSetting("WARNING", "netmsgport", std::to_string(udp.port()));
    m_home.Define(kEventMainsFailed, kWarnTypeNetMessage, "Anna", " ", "AC Fail");
    Store({{kItemIsBroadcast, 1}});
    Start();
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(1));
    EXPECT_EQ(m_home.Results()[0].result, CWarnResultLog::kSendFailed);
    m_home.SetSetting("WARNING", "netmsgbroadcast", "127.0.0.1");
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(2));
    EXPECT_EQ(m_home.Results()[1].result, CWarnResultLog::kSent);
    EXPECT_FALSE(udp.Receive().empty());
}

// The warning dialog rewrites one channel's rows and asks for a reload
// (258), then the next channel's and asks again, and the next event comes
// right behind: it is warned with what was written before the second
// reload. (The database worker hands each catalogue it reads to the engine;
// a reload that held the engine while it waited kept the worker in that
// hand-over, away from the read waited for, until the wait's bound was out,
// and the event was warned with the rows of before.)
TEST_F(EngineTest, AnEventRightAfterTwoReloadsIsWarnedWithTheRowsOfTheSecond) {
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Anna", "1", "first 0");
    Store({{kItemIsWindow, 1}});
    // A bound beyond the wait for the warning (10 s): a reload that waits
    // it out, though the database answers at once, fails the test.
    m_options.databaseWaitMs = 20000;
    Start();
    // Each round meets the hand-over at another moment.
    for (int round = 1; round <= 5; ++round) {
        const std::string second = "second " + std::to_string(round);
        Send({{kItemMainsFailed, 0}});
        const std::size_t warned = m_home.Results().size();
        ASSERT_TRUE(
            m_home.Sql("UPDATE T_WarnDef SET wd_desc='first " + std::to_string(round) + "'"));
        m_service.SendInts({{kItemSoundReload, 1}});
        ASSERT_TRUE(m_home.Sql("UPDATE T_WarnDef SET wd_desc='" + second + "'"));
        m_service.SendInts({{kItemSoundReload, 1}});
        m_service.SendInts({{kItemMainsFailed, 1}});
        ASSERT_TRUE(m_home.WaitForResults(warned + 1));
        EXPECT_EQ(m_home.Results().back().text, second);
    }
}

TEST_F(EngineTest, BatteryCapacityIsEvaluatedAgainstTheUsersThreshold) {
    Store({{kItemIsBatTempPer, 30}});
    Start();
    auto capacity = [&](float v) { SendItem(warntest::FloatItem(v, kItemBatteryCapacity)); };
    capacity(80);
    capacity(45);
    EXPECT_TRUE(m_service.Ints(kItemEventWarned).empty()) << "45 % is above the user's 30 %";
    capacity(25);
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 1));
    EXPECT_EQ(m_service.Ints(kItemEventWarned), std::vector<int>{kEventCapacityLow});
    // A new threshold applies from the next value on.
    capacity(35);
    Send({{kItemIsBatTempPer, 40}});
    capacity(36);
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 3));
    EXPECT_EQ(m_service.Ints(kItemEventWarned),
              (std::vector<int>{kEventCapacityLow, int(ClearingEventOf(kEventCapacityLow)),
                                kEventCapacityLow}));
}

TEST_F(EngineTest, BypassEventsAreSilentForAUpsTypeWithoutBypass) {
    Start();
    Send({{kItemUpsType, 1}});
    for (int v : {0, 1, 0}) {
        Send({{kItemOnBypass, v}});
    }
    EXPECT_TRUE(m_service.Ints(kItemEventWarned).empty());
    Send({{kItemUpsType, 0}});
    Send({{kItemOnBypass, 1}});
    Send({{kItemOnBypass, 0}});
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 2));
    EXPECT_EQ(m_service.Ints(kItemEventWarned),
              (std::vector<int>{kEventBypass, int(ClearingEventOf(kEventBypass))}));
}

TEST_F(EngineTest, TheLogWindowListsTheLogAndTheResultsThatFollow) {
    CWarnResultLog(m_home.file("Ampwarden.log")).Append(0, "User:SYSTEM ", "earlier", "x");
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Anna", "1", "AC Fail");
    Store({{kItemIsWindow, 1}});
    Start();
    EXPECT_FALSE(Engine().Recorder().HasLog());
    Send({{kItemCmdShowWarningLog, 0}});
    ASSERT_TRUE(Engine().Recorder().HasLog());
    ASSERT_EQ(Engine().Recorder().LogRows().size(), 1u);
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    std::vector<WarnListRow> rows = Engine().Recorder().LogRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "AC Fail");
    EXPECT_EQ(rows[1].text, "earlier");
    // The pop-up window goes with its switch.
    Send({{kItemIsWindow, 0}, {kItemCmdPopupSettings, 1}});
    EXPECT_FALSE(Engine().HasPopupWindow());
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(3));
    EXPECT_EQ(m_home.Results()[2].status, "Window Information Invalid data");
}

TEST_F(EngineTest, TheVoiceChannelGetsLineSwitchRequestsAndTheQuitItem) {
    // The test plays the announcer: it holds the marker, so nothing is started.
    CRunMarker announcer;
    ASSERT_EQ(announcer.Create(kVoiceAnnouncerMarker), 1);
    CPeer voice;
    ASSERT_TRUE(voice.Join(warntest::VoiceChannel()));
    m_home.Define(kEventMainsFailed, kWarnTypeVoice, "Anna", "+4930123", "acfail.wav");
    m_home.Define(kEventMainsFailed, kWarnTypeVoice, "Bert", "030;ATH", "acfail.wav");
    Store({{kItemIsTel, 1}, {kItemTelLine, 2}});
    Start();
    ASSERT_TRUE(voice.WaitForCount(kVoiceItemLineSwitch, 1));
    EXPECT_EQ(voice.Values(kVoiceItemLineSwitch)[0].Get_DWORD(), 0x0201u);
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(voice.WaitForCount(kVoiceItemRequest, 1));
    const COvfData request = voice.Values(kVoiceItemRequest)[0];
    std::optional<CWarnRequest> record =
        CWarnRequest::VoiceFromBytes(request.Get_Buffer(), request.Get_BufferLength());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->From(), "User:Anna ");
    EXPECT_EQ(record->Text(CWarnRequest::kVoiceNumber), "+4930123");
    EXPECT_EQ(record->Text(CWarnRequest::kVoicePath), m_home.path() + "voice/acfail.wav");
    // The second receiver's number would carry a modem command: refused here.
    ASSERT_TRUE(m_home.WaitForResults(1));
    EXPECT_EQ(m_home.Results()[0].status, "Voice Invalid data");
    EXPECT_EQ(m_home.Results()[0].from, "User:Bert ");
    EXPECT_EQ(voice.Values(kVoiceItemRequest).size(), 1u);

    m_warn.reset();
    ASSERT_TRUE(voice.WaitForCount(kVoiceItemQuit, 1));
}

// The service asks whether the UPS module's latest reading shows a crisis
// that a member announced, before it counts one down: the reading is
// judged as the engine's own detector judges it, with the user's minutes of
// runtime and percent of charge, and the runtime left only while the mains
// have failed (a runtime crisis of a real discharge was refused as "not
// shown").
struct HoldsCase {
    const char* name;
    UINT event;
    int mainsFailed;      // -1: not in the reading
    int runtimeSeconds;   // -1: the UPS gives none
    float capacity;       // < 0: not in the reading
    int runtimeMinutes;   // isruntimemin; 0: not stored (the catalogue's 5)
    int capacityPercent;  // isbattempper; 0: not stored
    std::optional<bool> holds;
};

class ConditionHoldsTest : public warntest::EngineFixture,
                           public ::testing::WithParamInterface<HoldsCase> {};

TEST_P(ConditionHoldsTest, JudgesTheReadingAsTheEngineDoes) {
    const HoldsCase& c = GetParam();
    if (c.runtimeMinutes > 0) {
        Store({{kItemIsRuntimeMin, c.runtimeMinutes}});
    }
    if (c.capacityPercent > 0) {
        Store({{kItemIsBatTempPer, c.capacityPercent}});
    }
    Start();
    COvfDataGroup reading;
    if (c.mainsFailed >= 0) {
        reading.Add(c.mainsFailed, kItemMainsFailed);
    }
    if (c.runtimeSeconds >= 0) {
        reading.Add(c.runtimeSeconds, kItemBatteryRuntime);
    }
    if (c.capacity >= 0) {
        reading.Add(warntest::FloatItem(c.capacity, kItemBatteryCapacity));
    }
    EXPECT_EQ(m_warn->ConditionHolds(c.event, reading), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ConditionHoldsTest,
    ::testing::Values(
        HoldsCase{"MainsFailed", kEventMainsFailed, 1, -1, -1, 0, 0, true},
        HoldsCase{"MainsNormal", kEventMainsFailed, 0, -1, -1, 0, 0, false},
        HoldsCase{"RuntimeLowOnBattery", kEventRuntimeLow, 1, 137, -1, 0, 0, true},
        HoldsCase{"RuntimeLowOnMains", kEventRuntimeLow, 0, 137, -1, 0, 0, false},
        HoldsCase{"RuntimeAboveTheCatalogues", kEventRuntimeLow, 1, 400, -1, 0, 0, false},
        HoldsCase{"RuntimeBelowTheUsersMinutes", kEventRuntimeLow, 1, 400, -1, 10, 0, true},
        HoldsCase{"NoRuntimeYet", kEventRuntimeLow, 1, -1, -1, 0, 0, std::nullopt},
        HoldsCase{"CapacityBelowTheUsersPercent", kEventCapacityLow, 1, -1, 25, 0, 30, true},
        HoldsCase{"CapacityAboveTheUsersPercent", kEventCapacityLow, 1, -1, 45, 0, 30, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
