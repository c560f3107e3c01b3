// Guards the USB power-device driver on replayed real UPSes: each one's
// status, charge, runtime, measurements and nominal values read right (a
// keyboard beside it passed over); input reports change the status as they
// come and ask for a poll at once; a turn-off writes DelayBeforeShutdown,
// its cancel -1, tests write Test and the beeper toggles; an unplugged UPS
// fails its polls and is read again once it is back; the quirks table takes
// a vendor's field for what it is; a battery to replace and a fault that
// the UPS reports reach the status.
#include "gwcomm/hidpowerdriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "contracts/items.h"
#include "hidpowerreplay.h"

namespace {

using hidcaptures::Bytes;
using hidcaptures::CHidPowerReplay;

bool Eventually(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Expected {
    const hidcaptures::Capture& capture;
    float charge;
    int runtime;
    bool inputVoltageKnown;
    float inputVoltage;
    bool outputVoltageKnown;
    float outputVoltage;
    bool loadKnown;
    float load;
    int batteryVoltage;
    int beeperOn;
    float ratedVoltage;
    float ratedBatteryVoltage;
    float ratedRealPower;
    float ratedApparentPower;
    const char* maker;
    int chargeLow;  // RemainingCapacityLimit, -1 when not given
};

TEST(HidPowerDriver, EachReplayedUpsReadsRight) {
    const Expected cases[] = {
        // 120 V in and out, 40 % load, 1075 s, 27.5 V of 24 V, 1000 W/1500 VA.
        {hidcaptures::CyberPowerCp1500(), 100, 1075, true, 120, true, 120, true, 40, 28, 1, 120, 24,
         1000, 1500, "CPS", 10},
        // Charge and runtime from the summary (3345 s, not the battery
        // collection's), battery 27.09 V of 24 V, 230 V mains; the frames
        // give no input voltage, load or beeper.
        {hidcaptures::ApcBackUpsRs1000g(), 100, 3345, false, 0, false, 0, false, 0, 27, 0, 230, 24,
         0, 0, "American Power Conversion", -1},
        // Charge 400 of a full 400; runtime 0 from its input report; the
        // nominal 220 V by the quirks table.
        {hidcaptures::Usb5131(), 100, 0, false, 0, false, 0, false, 0, 0, 0, 220, 0, 0, 0, "", -1},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.capture.name);
        CHidPowerReplay replay(e.capture);
        for (const char* input : e.capture.inputs) {
            replay.Memory().QueueDeviceInput(Bytes(input));
        }
        CHidPowerDriver driver(replay.Device());
        ASSERT_EQ(driver.Open(), 1);
        EXPECT_EQ(driver.Path(), CHidPowerReplay::kPath) << "the keyboard is passed over";
        if (!e.capture.inputs.empty()) {
            ASSERT_TRUE(
                Eventually([&] { return driver.Reading(HidPowerRole::kRuntime).has_value(); }));
        }
        UpsStatus s;
        ASSERT_EQ(driver.Poll(s), 1);
        EXPECT_TRUE(s.connected);
        EXPECT_EQ(s.mainsFailed, 0);
        EXPECT_EQ(s.batteryLow, 0);
        EXPECT_EQ(s.upsFailed, 0);
        EXPECT_EQ(s.selfTestRunning, 0);
        EXPECT_EQ(s.shutdownActive, 0) << "no turn-off pending";
        EXPECT_TRUE(s.capacityKnown);
        EXPECT_FLOAT_EQ(s.batteryCapacity, e.charge);
        EXPECT_EQ(s.runtimeSeconds, e.runtime);
        EXPECT_EQ(s.runtimeSource, kRuntimeMeasured);
        EXPECT_EQ(s.inputVoltageKnown, e.inputVoltageKnown);
        EXPECT_FLOAT_EQ(s.inputVoltage, e.inputVoltage);
        EXPECT_EQ(s.outputVoltageKnown, e.outputVoltageKnown);
        EXPECT_FLOAT_EQ(s.outputVoltage, e.outputVoltage);
        EXPECT_EQ(s.outputLoadKnown, e.loadKnown);
        EXPECT_FLOAT_EQ(s.outputLoad, e.load);
        EXPECT_FALSE(s.inputFrequencyKnown) << "none of them gives a frequency";
        EXPECT_EQ(s.batteryVoltage, e.batteryVoltage);
        EXPECT_EQ(s.beeperOn, e.beeperOn);
        UpsInfo info;
        ASSERT_TRUE(driver.Info(info));
        EXPECT_EQ(info.maker, e.maker);
        EXPECT_EQ(info.model, e.capture.product);
        EXPECT_EQ(info.serial, e.capture.serial) << "iSerialNumber";
        EXPECT_EQ(info.chargeLow, e.chargeLow);
        EXPECT_FLOAT_EQ(info.ratedVoltage, e.ratedVoltage);
        EXPECT_NEAR(info.ratedBatteryVoltage, e.ratedBatteryVoltage, 1e-4);
        EXPECT_FLOAT_EQ(info.ratedRealPower, e.ratedRealPower);
        EXPECT_FLOAT_EQ(info.ratedApparentPower, e.ratedApparentPower);
    }
    // The APC's battery voltage to the hundredth.
    CHidPowerReplay apc(hidcaptures::ApcBackUpsRs1000g());
    CHidPowerDriver driver(apc.Device());
    ASSERT_EQ(driver.Open(), 1);
    EXPECT_NEAR(*driver.Reading(HidPowerRole::kBatteryVoltage), 27.09, 1e-6);
}

TEST(HidPowerDriver, InputReportsChangeTheStatusAsTheyCome) {
    CHidPowerReplay replay(hidcaptures::CyberPowerCp1500());
    CHidPowerDriver driver(replay.Device());
    std::atomic<int> changes{0};
    driver.SetChangeHandler([&] { ++changes; });
    ASSERT_EQ(driver.Open(), 1);
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    ASSERT_EQ(s.mainsFailed, 0);

    // The CP850PFCLCD's outage: on line and full, then on battery.
    const std::vector<const char*>& outage = hidcaptures::CyberPowerOutage();
    replay.Send(outage[0]);
    replay.Send(outage[1]);
    replay.Send(outage[2]);
    replay.Send(outage[3]);
    ASSERT_TRUE(Eventually([&] { return changes.load() >= 1; }))
        << "the mains' failure asks for a poll at once";
    ASSERT_TRUE(Eventually([&] { return driver.Reading(HidPowerRole::kRuntime) == 1530.0; }));
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_EQ(s.batteryLow, 0);
    EXPECT_EQ(s.runtimeSeconds, 1530);
    const int afterFailure = changes.load();
    replay.Send(outage[4]);
    replay.Send(outage[5]);
    ASSERT_TRUE(Eventually([&] { return driver.Reading(HidPowerRole::kRuntime) == 1479.0; }));
    EXPECT_EQ(changes.load(), afterFailure) << "a new runtime alone waits for the next poll";

    for (const char* report : hidcaptures::CyberPowerLowBattery()) {
        replay.Send(report);
    }
    ASSERT_TRUE(Eventually([&] { return changes.load() > afterFailure; }));
    ASSERT_TRUE(Eventually([&] { return driver.Reading(HidPowerRole::kCharge) == 10.0; }));
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_EQ(s.batteryLow, 1);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 10);
    EXPECT_EQ(s.runtimeSeconds, 120);
}

TEST(HidPowerDriver, CommandsWriteTheControls) {
    CHidPowerReplay replay(hidcaptures::CyberPowerCp1500());
    CHidPowerDriver driver(replay.Device());
    ASSERT_EQ(driver.Open(), 1);
    auto last = [&] { return replay.Memory().FeatureWrites().back(); };
    using K = UpsCommandKind;

    // The CyberPower counts its delays in minutes (physical -60 .. 1966020 s).
    EXPECT_EQ(driver.MaxTurnOffDelay(), 1966020);
    ASSERT_EQ(driver.Command({K::TurnOff, 0, 120, 0}), 1);
    EXPECT_EQ(last(), Bytes("150200"));
    ASSERT_EQ(driver.Command({K::TurnOff, 0, 70, 0}), 1);
    EXPECT_EQ(last(), Bytes("150200")) << "70 s: 2 minutes, never the 1 that cuts the load early";
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.shutdownActive, 1) << "a turn-off counts down";
    ASSERT_EQ(driver.Command({K::CancelTurnOff, 0, 0, 0}), 1);
    std::vector<std::vector<BYTE>> writes = replay.Memory().FeatureWrites();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[writes.size() - 2], Bytes("15ffff"));
    EXPECT_EQ(writes.back(), Bytes("16ffff"));
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.shutdownActive, 0);
    // Off in 60 s, on again 2 minutes after the mains: the restart first.
    ASSERT_EQ(driver.Command({K::TurnOffRestore, 0, 60, 2}), 1);
    writes = replay.Memory().FeatureWrites();
    EXPECT_EQ(writes[writes.size() - 2], Bytes("160300"));
    EXPECT_EQ(writes.back(), Bytes("150100"));

    ASSERT_EQ(driver.Command({K::TestQuick, 0, 0, 0}), 1);
    EXPECT_EQ(last(), Bytes("1401"));
    ASSERT_EQ(driver.Command({K::TestUntilLow, 0, 0, 0}), 1);
    EXPECT_EQ(last(), Bytes("1402"));
    ASSERT_EQ(driver.Command({K::CancelTest, 0, 0, 0}), 1);
    EXPECT_EQ(last(), Bytes("1403"));
    const std::size_t before = replay.Memory().FeatureWrites().size();
    EXPECT_FALSE(driver.CanDo({K::TestMinutes, 5, 0, 0}));
    EXPECT_EQ(driver.Command({K::TestMinutes, 5, 0, 0}), 0);
    EXPECT_EQ(replay.Memory().FeatureWrites().size(), before) << "nothing sent";

    // The beeper is on (2): toggled off (1), then on again.
    ASSERT_EQ(driver.Command({K::BeeperToggle, 0, 0, 0}), 1);
    EXPECT_EQ(last(), Bytes("0c01"));
    ASSERT_EQ(driver.Command({K::BeeperToggle, 0, 0, 0}), 1);
    EXPECT_EQ(last(), Bytes("0c02"));

    // The APC counts in seconds; its report is written whole even when the
    // UPS did not answer it first.
    CHidPowerReplay apc(hidcaptures::ApcBackUpsRs1000g());
    CHidPowerDriver apcDriver(apc.Device());
    ASSERT_EQ(apcDriver.Open(), 1);
    EXPECT_EQ(apcDriver.MaxTurnOffDelay(), 32767);
    ASSERT_EQ(apcDriver.Command({K::TurnOff, 0, 20, 0}), 1);
    EXPECT_EQ(apc.Memory().FeatureWrites().back(), Bytes("151400"));
}

// The battery's wear and the UPS's health: NeedReplacement is its own
// item, a Good that reads 0 and an InternalFailure are a UPS failure.
TEST(HidPowerDriver, ABatteryToReplaceAndAFaultAreReported) {
    // Not captured: the Back-UPS's status frame 16 as it would come with
    // NeedReplacement (bit 8 of its power summary's flags) set.
    CHidPowerReplay apc(hidcaptures::ApcBackUpsRs1000g());
    CHidPowerDriver driver(apc.Device());
    ASSERT_EQ(driver.Open(), 1);
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.replaceBattery, 0);
    apc.Send("160c010000");
    ASSERT_TRUE(Eventually([&] { return driver.Reading(HidPowerRole::kNeedReplacement) == 1.0; }));
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.replaceBattery, 1);
    EXPECT_EQ(s.upsFailed, 0) << "a worn battery is no UPS failure";
    EXPECT_EQ(s.mainsFailed, 0);

    // Written for this test: a power summary whose flags are ACPresent,
    // Good and InternalFailure (report 1, bits 0-2), as input and feature.
    const hidcaptures::Capture health{
        "flags",
        0x1234,
        0x0001,
        "",
        "",
        "",
        "05840904a1010924a10085010902a1020bd000850009610962150025017501950381020bd0"
        "00850009610962b102750595018101b101c0c0c0",
        {"0103"},
        {}};
    const struct {
        const char* report;
        int failed;
    } cases[] = {
        {"0103", 0},  // good
        {"0101", 1},  // not good
        {"0107", 1},  // good, yet an internal failure
        {"0105", 1},  // both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        CHidPowerReplay replay(health);
        replay.Memory().SetFeature(Bytes(c.report));
        CHidPowerDriver d(replay.Device());
        ASSERT_EQ(d.Open(), 1);
        ASSERT_EQ(d.Poll(s), 1);
        EXPECT_EQ(s.upsFailed, c.failed);
        EXPECT_EQ(s.mainsFailed, 0);
        EXPECT_EQ(s.replaceBattery, 0);
    }
}

TEST(HidPowerDriver, AnUnpluggedUpsIsReadAgainWhenItIsBack) {
    CHidPowerReplay replay(hidcaptures::CyberPowerCp1500());
    CHidPowerDriver driver(replay.Device());
    ASSERT_EQ(driver.Open(), 1);
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    replay.Unplug();
    EXPECT_EQ(driver.Poll(s), 0);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(driver.Poll(s), 0) << "still gone";
    replay.Plug();
    ASSERT_EQ(driver.Poll(s), 1) << "found again at the next poll";
    EXPECT_EQ(s.runtimeSeconds, 1075);
    EXPECT_EQ(driver.Path(), CHidPowerReplay::kPath);

    // Without a power device there is nothing to open.
    CMemoryHidDevice* keyboardOnly = nullptr;
    CSteadyUsbClock clock;
    auto device = std::make_unique<CMemoryHidDevice>(clock);
    keyboardOnly = device.get();
    keyboardOnly->Plug({"/dev/hidraw0", 0x046d, 0xc31c, "Logitech", "USB Keyboard", ""},
                       Bytes(hidcaptures::kKeyboardDescriptor));
    CHidPowerDriver none(std::move(device));
    EXPECT_EQ(none.Open(), 0);
    EXPECT_TRUE(keyboardOnly->OpenedPaths().empty()) << "a keyboard is never opened";
}

TEST(HidPowerDriver, QuirksTakeAVendorsFieldForWhatItIs) {
    // The EC850LCD's layout with a battery voltage of 16.0 V (report 0a,
    // written for this test): read on the EC850LCD, dropped on a PFCLCD
    // model of the same id, which measures none.
    const hidcaptures::Capture ec850{"CyberPower EC850LCD",
                                     0x0764,
                                     0x0501,
                                     "CPS",
                                     "EC850LCD",
                                     "",
                                     hidcaptures::CyberPowerEc850lcdDescriptor(),
                                     {"0aa0", "0b11", "086433042c01"},
                                     {}};
    for (const char* product : {"EC850LCD", "CP850PFCLCD"}) {
        SCOPED_TRACE(product);
        CHidPowerReplay replay(ec850, product);
        CHidPowerDriver driver(replay.Device());
        ASSERT_EQ(driver.Open(), 1);
        const bool pfc = std::string(product).find("PFCLCD") != std::string::npos;
        EXPECT_EQ(driver.Reading(HidPowerRole::kBatteryVoltage).has_value(), !pfc);
        UpsStatus s;
        ASSERT_EQ(driver.Poll(s), 1);
        EXPECT_EQ(s.batteryVoltageKnown, !pfc);
        EXPECT_EQ(s.batteryVoltage, pfc ? 0 : 16);
    }
}

}  // namespace
