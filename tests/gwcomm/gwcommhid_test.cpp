// Guards the UPS module on a replayed USB power-device UPS, through its
// channel: on the USB HID port the CyberPower's readings are published
// (runtime with its source, what it does not give left out), NUT's own upsc
// reads battery.runtime from the module's server (and RB of a UPS that
// asks for a new battery), the outage stream reaches the channel at once, a
// turn-off (770) writes DelayBeforeShutdown, an unplugged UPS is reported
// after the tolerance and found again; on the plain USB port a power device
// is found when no serial bridge is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/upslinksettings.h"
#include "hidpowerreplay.h"
#include "netfixture.h"
#include "upssimfixture.h"

namespace {

using hidcaptures::Bytes;
using hidcaptures::CHidPowerReplay;

constexpr int kEventMs = 15000;
constexpr const char* kUpsc = "/usr/bin/upsc";

class GwCommHid : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        channel_ = std::string("Test\\gwhid.") + info->name() + "." + std::to_string(getpid());
        ASSERT_TRUE(peer_.Join(channel_));
    }
    void Start(int port, COvfDataGroup settings = {},
               const hidcaptures::Capture& capture = hidcaptures::CyberPowerCp1500()) {
        replay_ = std::make_unique<CHidPowerReplay>(capture);
        settings.Add(3, kItemLink);
        settings.Add(port, kItemComm);
        settings.Add(1, kItemScanTime);
        settings.Add(2, kItemCommStopDegree);
        ASSERT_EQ(peer_.SendMsg(settings, 0), 1);
        GwCommOptions options;
        options.channel = channel_;
        options.usbDevice = [this] { return replay_->Device(); };
        options.reopenMs = 1000;
        module_ = std::make_unique<CGwComm>(options);
        ASSERT_EQ(module_->Initialize(0), 1);
    }
    float Float(UINT id, std::size_t from = 0) {
        const std::vector<COvfData> items = peer_.Items(id, from);
        return items.empty() ? -1 : items.back().Get_float();
    }

    upssim::Home home_;
    std::string channel_;
    upssim::Peer peer_;
    std::unique_ptr<CHidPowerReplay> replay_;
    std::unique_ptr<CGwComm> module_;
};

TEST_F(GwCommHid, TheReplayedUpsReachesTheChannelAndUpsc) {
    const int port = gwnet::FreePort();
    home_.Settings("[NETWORK]\nlisten=127.0.0.1\nanonymous=1\n");
    COvfDataGroup settings;
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    Start(kPortUsbHid, settings);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    ASSERT_TRUE(peer_.WaitFor(kItemMainsFailed, 0, 100));
    EXPECT_TRUE(peer_.WaitFor(kItemBatteryRuntime, 1075, 100));
    EXPECT_TRUE(peer_.WaitFor(kItemBatteryRuntimeSource, kRuntimeMeasured, 100));
    EXPECT_FLOAT_EQ(Float(kItemBatteryCapacity), 100);
    EXPECT_FLOAT_EQ(Float(kItemInputVoltage), 120);
    EXPECT_FLOAT_EQ(Float(kItemOutputLoad), 40);
    EXPECT_TRUE(peer_.Items(kItemInputFrequency).empty()) << "not given, not published as 0";
    EXPECT_TRUE(peer_.WaitFor(kItemBeeperOn, 1, 100));
    std::vector<COvfData> model = peer_.Items(kItemUpsModel);
    ASSERT_FALSE(model.empty());
    EXPECT_STREQ(model.back().Get_string(), "CP1500PFCLCDa");
    EXPECT_FLOAT_EQ(Float(kItemRatedBatteryVoltage), 24);

    if (gwnet::Executable(kUpsc)) {
        const std::string dir = gwnet::TempDir();
        const std::string target = "ups@127.0.0.1:" + std::to_string(port);
        const std::string out = gwnet::RunOutput({kUpsc, target}, dir + "/upsc.log");
        EXPECT_NE(out.find("battery.runtime: 1075\n"), std::string::npos) << out;
        EXPECT_NE(out.find("ups.status: OL\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("input.frequency"), std::string::npos) << out;
        // Its iSerialNumber, and its own RemainingCapacityLimit while the
        // settings set no low-charge threshold.
        EXPECT_NE(out.find("device.serial: REDACTED\n"), std::string::npos) << out;
        EXPECT_NE(out.find("battery.charge.low: 10\n"), std::string::npos) << out;
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The outage: the failure's input report makes the module poll at once.
    std::size_t mark = peer_.Mark();
    for (const char* report : hidcaptures::CyberPowerOutage()) {
        replay_->Send(report);
    }
    ASSERT_TRUE(peer_.WaitFor(kItemMainsFailed, 1, kEventMs, mark));
    // A turn-off from the shutdown sequence: 120 s is two of its minutes.
    mark = peer_.Mark();
    COvfDataGroup turnOff;
    turnOff.Add(120, kItemCmdUpsTurnOff);
    ASSERT_EQ(peer_.SendMsg(turnOff, 0), 1);
    ASSERT_TRUE(peer_.WaitFor(kItemUpsShutdownActive, 1, kEventMs, mark));
    bool written = false;
    for (const std::vector<BYTE>& w : replay_->Memory().FeatureWrites()) {
        written = written || w == Bytes("150200");
    }
    EXPECT_TRUE(written) << "DelayBeforeShutdown = 2 minutes";
}

// The Back-UPS asking for a new battery: its item on the channel, and RB
// in the ups.status that NUT's upsc reads from the module's server.
TEST_F(GwCommHid, ABatteryToReplaceReachesTheChannelAndUpsc) {
    const int port = gwnet::FreePort();
    home_.Settings("[NETWORK]\nlisten=127.0.0.1\nanonymous=1\n");
    COvfDataGroup settings;
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    Start(kPortUsbHid, settings, hidcaptures::ApcBackUpsRs1000g());
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    ASSERT_TRUE(peer_.WaitFor(kItemBatteryNeedsReplacement, 0, 100));
    const std::size_t mark = peer_.Mark();
    // Not captured: its status frame with NeedReplacement set.
    replay_->Send("160c010000");
    ASSERT_TRUE(peer_.WaitFor(kItemBatteryNeedsReplacement, 1, kEventMs, mark));
    EXPECT_TRUE(peer_.Items(kItemUpsFailed, mark).empty()) << "no UPS failure";
    if (gwnet::Executable(kUpsc)) {
        const std::string dir = gwnet::TempDir();
        const std::string target = "ups@127.0.0.1:" + std::to_string(port);
        const std::string out = gwnet::RunOutput({kUpsc, target}, dir + "/upsc.log");
        EXPECT_NE(out.find("ups.status: OL RB\n"), std::string::npos) << out;
        std::system(("rm -rf '" + dir + "'").c_str());
    }
}

TEST_F(GwCommHid, AnUnpluggedUpsIsReportedAndFoundAgain) {
    Start(kPortUsbHid);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    std::size_t mark = peer_.Mark();
    replay_->Unplug();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 1, kEventMs, mark));
    mark = peer_.Mark();
    replay_->Plug();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs, mark));
    EXPECT_TRUE(peer_.WaitFor(kItemBatteryRuntime, 1075, 100, mark)) << "published whole again";
}

TEST_F(GwCommHid, TheUsbPortFindsAPowerDeviceWithoutABridge) {
    Start(kPortUsb);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    EXPECT_TRUE(peer_.WaitFor(kItemBatteryRuntime, 1075, 100));
    // The link test of the dialogs answers for it too (776 = 0).
    const std::size_t mark = peer_.Mark();
    COvfDataGroup test;
    test.Add(kLinkTestUsb, kItemLinkTest);
    ASSERT_EQ(peer_.SendMsg(test, 0), 1);
    EXPECT_TRUE(peer_.WaitFor(kItemLinkTestResult, 0, kEventMs, mark));
}

}  // namespace
