// Guards a USB power-device UPS through the service: the crisis manager,
// the real warning engine with the shipped database, and the UPS module on
// the USB HID port, on one channel, the UPS a replay of the CyberPower
// CP1500PFCLCD. Its outage (the CP850PFCLCD's interrupt reports) is warned
// and recorded as event 1058 and counted down; the battery running low then
// is event 1057, whose shorter countdown takes over; the mains' return
// cancels it. The runtime crisis: the runtime falling below the user's
// minutes on battery is event 1068 and counts down; the mains' return
// (1084) cancels it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "awservice/countdownhost.h"
#include "awservice/crisismanager.h"
#include "awservice/servicemessages.h"
#include "awservice/settingspublisher.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/hidpowerreplay.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/msgengine.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "servicedbhome.h"
#include "servicefixture.h"

namespace {

using awtest::WindowMessage;
using hidcaptures::CHidPowerReplay;

constexpr int kNoTimerMs = 3600000;
constexpr int kEventMs = 15000;

class HidServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        awtest::EnsureApp();
        ASSERT_TRUE(m_home.ok());
        m_settings = m_home.File(kSettingsFileName);
        ASSERT_EQ(WriteDefaultSettings(m_settings), 1);
        // The USB HID port, events recorded, pop-up warnings only, polled
        // every second; a low battery shuts down after 30 s.
        Set("CONFIG", "link", "3");
        Set("CONFIG", "comm", "302");
        Set("RECORD", "isaffair", "1");
        Set("WARNING", "issound", "0");
        Set("WARNING", "scantime", "1");
        Set("CRISIS", "islowvolt", "1");
        Set("CRISIS", "islowvolttime", "30");
        m_channel = awtest::TestChannel();
        ASSERT_TRUE(m_watch.Join(m_channel));
    }
    void TearDown() override {
        m_comm.reset();
        m_warn.reset();
        m_manager.reset();
        m_host.reset();
    }
    void Set(const char* section, const char* key, const char* value) {
        OvWriteProfileString(section, key, value, m_settings.c_str());
    }

    // As the service starts: its member, the settings, the warning engine,
    // the UPS module.
    void StartService() {
        m_manager = std::make_unique<CCrisisManager>(&m_window);
        m_host = std::make_unique<CCountdownHost>(
            m_window, m_names, [] {}, kNoTimerMs);
        ASSERT_EQ(m_manager->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_EQ(PublishSettings(*m_manager, m_settings), 1);
        ASSERT_EQ(PublishNormalStatus(*m_manager), 1);
        GwWarnOptions warn;
        warn.channel = m_channel;
        warn.voiceChannel = m_channel + ".voice";
        warn.connectPauseMs = 0;
        warn.loadPauseMs = 0;
        m_warn = std::make_unique<CGwWarn>(warn);
        ASSERT_EQ(m_warn->Initialize(), 1);
        GwCommOptions comm;
        comm.channel = m_channel;
        comm.usbDevice = [this] { return m_replay.Device(); };
        comm.reopenMs = 1000;
        m_comm = std::make_unique<CGwComm>(comm);
        ASSERT_EQ(m_comm->Initialize(0), 1);
    }

    void Send(const std::vector<const char*>& reports) {
        for (const char* report : reports) {
            m_replay.Send(report);
        }
    }
    bool Warned(UINT event) {
        return awtest::EventuallyTrue(
            [&] {
                for (const COvfDataGroup& g : m_watch.Groups()) {
                    if (g.GetIndex(kItemEventWarned) >= 0 &&
                        g[kItemEventWarned].Get_int() == static_cast<int>(event)) {
                        return true;
                    }
                }
                return false;
            },
            kEventMs);
    }
    // Waits for the countdown message and gives it.
    bool CountdownIs(const WindowMessage& wanted) {
        return awtest::PumpUntil(
            [&] {
                for (const WindowMessage& m : m_window.messages) {
                    if (m == wanted) {
                        return true;
                    }
                }
                return false;
            },
            kEventMs);
    }
    std::vector<int> EventRows() {
        EXPECT_TRUE(
            awtest::EventuallyTrue([&] { return m_warn->Engine()->PendingEventRows() == 0; }));
        return m_home.RecordedEventTypes();
    }

    awtest::CServiceDbHome m_home{Backend::kSqlite};
    std::string m_settings;
    std::string m_channel;
    awtest::CPeer m_watch;
    COvfDataGroup m_names;
    awtest::CRecordingWindow m_window;
    CHidPowerReplay m_replay{hidcaptures::CyberPowerCp1500()};
    std::unique_ptr<CCrisisManager> m_manager;
    std::unique_ptr<CCountdownHost> m_host;
    std::unique_ptr<CGwWarn> m_warn;
    std::unique_ptr<CGwComm> m_comm;
};

TEST_F(HidServiceTest, AnOutageAndALowBatteryReachTheirCrises) {
    StartService();
    ASSERT_GE(m_watch.WaitForItem(kItemBatteryRuntime, kEventMs), 0) << "the UPS is read";

    Send(hidcaptures::CyberPowerOutage());
    ASSERT_TRUE(Warned(kEventMainsFailed));
    ASSERT_TRUE(CountdownIs({kMsgCountdownStart, 120, static_cast<LPARAM>(kEventMainsFailed)}));

    Send(hidcaptures::CyberPowerLowBattery());
    ASSERT_TRUE(Warned(kEventBatteryLow));
    ASSERT_TRUE(CountdownIs({kMsgCountdownStart, 30, static_cast<LPARAM>(kEventBatteryLow)}))
        << "the low battery's shorter countdown takes over";
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventBatteryLow));
    const std::vector<int> rows = EventRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), static_cast<int>(kEventMainsFailed)), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), static_cast<int>(kEventBatteryLow)), rows.end());

    // The mains return and the battery charges.
    Send({"0b11", "080a78002c01"});
    ASSERT_TRUE(Warned(ClearingEventOf(kEventMainsFailed)));
    ASSERT_TRUE(CountdownIs({kMsgCountdownCancel, 0, 0}));
    EXPECT_TRUE(awtest::EventuallyTrue([&] { return m_manager->GetCurrentEvent() == -1; }));
}

TEST_F(HidServiceTest, TheRuntimeFallingBelowTheUsersMinutesOnBatteryIsACrisis) {
    // 25 minutes left shut down at once; the mains' failure alone does not.
    Set("CRISIS", "isacfaildelay", "0");
    Set("CRISIS", "isruntime", "1");
    Set("CRISIS", "isruntimemin", "25");
    Set("CRISIS", "isruntimetime", "0");
    StartService();
    ASSERT_GE(m_watch.WaitForItem(kItemBatteryRuntime, kEventMs), 0);

    // On line 1620 s are left: 27 minutes, no crisis; then on battery 1530
    // s (25.5 minutes), still none; then 1479 s, below 25 minutes.
    const std::vector<const char*>& outage = hidcaptures::CyberPowerOutage();
    Send({outage[0], outage[1], outage[2], outage[3]});
    ASSERT_TRUE(Warned(kEventMainsFailed));
    Send({outage[4], outage[5]});
    ASSERT_TRUE(Warned(kEventRuntimeLow));
    ASSERT_TRUE(CountdownIs({kMsgCountdownStart, 0, static_cast<LPARAM>(kEventRuntimeLow)}));
    EXPECT_GE(m_watch.WaitForItem(kItemCountdownStartRuntimeLow), 0) << "the agent is told";

    Send({"0b11"});
    ASSERT_TRUE(Warned(ClearingEventOf(kEventRuntimeLow)));
    ASSERT_TRUE(CountdownIs({kMsgCountdownCancel, 0, 0}));
    const std::vector<int> rows = EventRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), static_cast<int>(kEventRuntimeLow)), rows.end());
}

}  // namespace
