// Guards the voice announcer program as the warning engine meets it on the
// voice channel: it joins and shows its marker, takes the line and switch
// (771), places each request (772) through the modem at that line of the
// modem list and records the result, releases the modem on the idle notice
// (3024), refuses what it must not dial, and ends on 773. Then the whole
// road: an event with a voice definition, the engine starting the announcer,
// the call, and the announcer ending with the engine.
#include <gtest/gtest.h>

#include "contracts/channels.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/msgengine.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnrequest.h"
#include "ovapi/runmarker.h"
#include "ovcomm/ovcomm.h"
#include "ovdb/ovdb.h"
#include "support/eventually.h"
#include "voicefixture.h"

namespace {

using awtest::Eventually;

class AnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(voicetest::WriteWave(m_home.file("acfail.wav"), 8000, 1, 300));
        ASSERT_TRUE(m_modem.ok());
        m_home.MapPort(2, m_modem.path());
        ASSERT_TRUE(
            m_engine.InitEngine(voicetest::TestChannel().c_str(), {}, nullptr, 0, 1024, 128));
    }
    void LineSwitch(int line, int on) {
        COvfDataGroup group;
        COvfData item;
        item.m_nID = kVoiceItemLineSwitch;
        item.Set_DWORD((static_cast<DWORD>(line & 0xff) << 8) | static_cast<DWORD>(on));
        group.Add(item);
        m_engine.SendMsg(group, 0);
    }
    void Request(const std::string& number) {
        CWarnRequest r = CWarnRequest::Voice("User:Anna ", number, m_home.file("acfail.wav"));
        COvfDataGroup group;
        COvfData item;
        item.m_nID = kVoiceItemRequest;
        item.Set_Buffer(r.Bytes().data(), static_cast<WORD>(r.Bytes().size()));
        group.Add(item);
        m_engine.SendMsg(group, 0);
    }
    void Send(UINT id) {
        COvfDataGroup group;
        group.Add(0, id);
        m_engine.SendMsg(group, 0);
    }
    bool PortFree() {
        COvComm probe;
        return probe.Initialize(2, 115200, kComReadThreaded) == 1;
    }

    voicetest::VoiceHome m_home;
    PtyModem m_modem{[](const std::string& c) { return VoiceModemReply(c, "VoiceCom 56K"); }};
    COvLMsg m_engine;  // the test plays the warning engine
};

TEST_F(AnnouncerTest, PlacesEachRequestRecordsItAndEndsOnTheQuitItem) {
    LineSwitch(0, 1);
    voicetest::Process announcer({AW_SENDMSG, "--channel", voicetest::TestChannel()});
    ASSERT_TRUE(announcer.Started());
    ASSERT_TRUE(Eventually([] { return CRunMarker::Exists(kVoiceAnnouncerMarker); }));
    Request("+4930123");
    ASSERT_TRUE(Eventually([&] { return m_home.Results().size() == 1; }));
    CWarnResultLog::Record record = m_home.Results()[0];
    EXPECT_EQ(record.status, "Voice Send success");
    EXPECT_EQ(record.from, "User:Anna ");
    EXPECT_EQ(record.text, m_home.file("acfail.wav"));
    EXPECT_TRUE(m_modem.WaitForCommand("ATDT+4930123"));
    EXPECT_EQ(m_modem.VoiceData().size(), 2400u);
    // The modem stays open between calls, until the idle notice.
    EXPECT_FALSE(PortFree());
    Send(kVoiceItemIdle);
    EXPECT_TRUE(Eventually([&] { return PortFree(); }));

    Send(kVoiceItemQuit);
    EXPECT_EQ(announcer.Wait(10000), 0);
    EXPECT_FALSE(CRunMarker::Exists(kVoiceAnnouncerMarker));
}

TEST_F(AnnouncerTest, RefusesWhatItMustNotDial) {
    voicetest::Process announcer({AW_SENDMSG, "--channel", voicetest::TestChannel()});
    ASSERT_TRUE(Eventually([] { return CRunMarker::Exists(kVoiceAnnouncerMarker); }));
    LineSwitch(0, 0);
    Request("0301234");  // the switch is off
    LineSwitch(0, 1);
    Request("0301234\rATH");  // a modem command in the number
    LineSwitch(5, 1);
    Request("0301234");  // no modem at that line
    LineSwitch(0xff, 1);
    Request("0301234");  // no modem chosen
    ASSERT_TRUE(Eventually([&] { return m_home.Results().size() == 4; }));
    std::vector<CWarnResultLog::Record> results = m_home.Results();
    EXPECT_EQ(results[0].status, "Voice Invalid data");
    EXPECT_EQ(results[1].status, "Voice Invalid data");
    EXPECT_EQ(results[2].status, "Voice Send fail");
    EXPECT_EQ(results[3].status, "Voice Send fail");
    for (const std::string& c : m_modem.Commands()) {
        EXPECT_EQ(c.rfind("ATD", 0), std::string::npos) << c;
    }
    // A second announcer on the same channel ends at once.
    voicetest::Process second({AW_SENDMSG, "--channel", voicetest::TestChannel()});
    EXPECT_EQ(second.Wait(10000), 0);
}

// The announcer's watch log in a file, in a namespace of this test's own so
// that its level and file are the ones stored for the program.
class AnnouncerLogTest : public AnnouncerTest {
protected:
    void SetUp() override {
        UseOwnNamespace("t_voicelog_");
        WriteText(m_home.file("SendMsg_OvDebug.ini"),
                  "[SendMsg.exe]\nLEVEL=100\nFILE_NAME=" + m_home.file("voice.log") + "\n");
        AnnouncerTest::SetUp();
    }
};

// A refused number is named escaped in the announcer's line: as it stood, a
// line break in it ended the line and forged one of its own.
TEST_F(AnnouncerLogTest, ARefusedNumberIsNamedEscaped) {
    voicetest::Process announcer({AW_SENDMSG, "--channel", voicetest::TestChannel()});
    ASSERT_TRUE(Eventually([] { return CRunMarker::Exists(kVoiceAnnouncerMarker); }));
    LineSwitch(0, 1);
    Request("0301234\n[forged] line");
    ASSERT_TRUE(Eventually([&] { return m_home.Results().size() == 1; }));
    EXPECT_EQ(m_home.Results()[0].status, "Voice Invalid data");
    ASSERT_TRUE(Eventually([&] {
        return ReadText(m_home.file("voice.log")).find("not a telephone number") !=
               std::string::npos;
    }));
    const std::string log = ReadText(m_home.file("voice.log"));
    EXPECT_NE(log.find("0301234\\x0A[forged] line"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[forged]"), std::string::npos) << log;
}

TEST_F(AnnouncerTest, TheEngineStartsTheAnnouncerWhichCallsAndEndsWithIt) {
    std::filesystem::copy_file(AW_BUILT_DATABASE, m_home.file("gridwarden.mdb"));
    std::filesystem::create_directory(m_home.file("voice"));
    std::filesystem::copy_file(m_home.file("acfail.wav"), m_home.file("voice/acfail.wav"));
    {
        COvDB db;
        ASSERT_TRUE(db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.file("gridwarden.mdb"))
                .c_str()));
        ASSERT_TRUE(db.ExecuteSQL("DELETE FROM T_WarnDef"));
        ASSERT_TRUE(db.ExecuteSQL(
            "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
            "wd_userid, wd_active) VALUES (1058, 7, 'Anna', '0301234', 'acfail.wav', ' ', 1, 1)"));
    }
    const std::string mainChannel = voicetest::TestChannel() + ".main";
    COvLMsg service;
    ASSERT_TRUE(service.InitEngine(mainChannel.c_str(), {}, nullptr, 0, 1024, 128));
    COvfDataGroup settings;
    settings.Add(1, kItemIsTel);
    settings.Add(0, kItemTelLine);
    settings.Add(5, kItemIdleTime);
    service.SendMsg(settings, 0);

    GwWarnOptions options;
    options.channel = mainChannel;
    options.voiceChannel = voicetest::TestChannel();
    options.connectPauseMs = 0;
    options.loadPauseMs = 0;
    options.announcerProgram = AW_SENDMSG;
    auto warn = std::make_unique<CGwWarn>(options);
    ASSERT_EQ(warn->Initialize(), 1);
    ASSERT_TRUE(Eventually([] { return CRunMarker::Exists(kVoiceAnnouncerMarker); }))
        << "started by the engine at the channel's start";
    for (int v : {0, 1}) {
        COvfDataGroup status;
        status.Add(v, kItemMainsFailed);
        service.SendMsg(status, 0);
    }
    ASSERT_TRUE(Eventually([&] { return m_home.Results().size() == 1; }));
    EXPECT_EQ(m_home.Results()[0].status, "Voice Send success");
    EXPECT_TRUE(m_modem.WaitForCommand("ATDT0301234"));
    // Idle for five one-second passes: the engine's notice frees the modem.
    EXPECT_TRUE(Eventually([&] { return PortFree(); }, 30000));

    warn.reset();
    EXPECT_TRUE(Eventually([] { return !CRunMarker::Exists(kVoiceAnnouncerMarker); }))
        << "the announcer ends with the engine";
}

}  // namespace
