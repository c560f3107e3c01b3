// Guards that the UPS cuts the load only after the system is down, end to
// end: the shutdown sequence of the crisis manager sends the turn-off to the
// real UPS module on the real channel, the module sends it to the simulated
// Megatec UPS on a pseudo-terminal, and the real Powerdown asks the recording
// power backend to power off. The simulator runs twelve times faster than
// real time, so its 2-minute wait passes in 10 s. A USB power device (the
// replayed CyberPower CP1500PFCLCD, which counts its delay in minutes) is
// told through its DelayBeforeShutdown, rounded up to cover the shutdown
// time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "awservice/crisismanager.h"
#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/hidpowerreplay.h"
#include "gwcomm/upslinksettings.h"
#include "gwcomm/upssimfixture.h"
#include "ovapi/settingstable.h"
#include "servicefixture.h"
#include "support/tempdir.h"

namespace {

constexpr int kCom = 9;
constexpr int kTimeScale = 12;
constexpr int kSystemShutdownTime = 90;  // what this computer is said to need

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The delay of the simulator's "event: shutdown in N s, ..." line, or -1.
int ShutdownDelay(const std::string& line) {
    const std::string prefix = "event: shutdown in ";
    if (line.rfind(prefix, 0) != 0) {
        return -1;
    }
    return std::atoi(line.c_str() + prefix.size());
}

TEST(UpsTurnOff, TheUpsOutputGoesOffOnlyAfterThePowerOffAndCoversTheShutdownTime) {
    awtest::EnsureApp();
    upssim::Simulator sim({"--time-scale", std::to_string(kTimeScale)});
    ASSERT_FALSE(sim.Path().empty()) << "upssim did not start";
    ProgramHome home{"upsturnoff"};
    ASSERT_EQ(symlink(POWERDOWN_PATH, home.file("Powerdown").c_str()), 0);
    const std::string power = home.file("power.txt");
    setenv("AMPWARDEN_POWER_BACKEND", ("record:" + power).c_str(), 1);
    WriteText(SettingsFilePath(),
              "[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim.Path() +
                  "\n[POWER]\nsystemshutdowntime=" + std::to_string(kSystemShutdownTime) + "\n");

    const std::string channel = "Test\\awservice.upsturnoff." + std::to_string(getpid());
    CCrisisManager service(nullptr);
    ASSERT_EQ(service.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    service.Sequence().Launcher().SetSessionFinder([] { return std::nullopt; });
    upssim::Peer peer;
    ASSERT_TRUE(peer.Join(channel));
    // What the service publishes at start: the link, and the POWER settings
    // with the turn-off on and its default time of 2 s.
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(kCom, kItemComm);
    settings.Add(2400, kItemBaud);
    settings.Add(1, kItemScanTime);
    settings.Add(2, kItemCommStopDegree);
    settings.Add(1, kItemIsCloseUps);
    settings.Add(2, kItemIsCloseUpsTime);
    ASSERT_EQ(peer.SendMsg(settings, 0), 1);
    GwCommOptions options;
    options.channel = channel;
    options.replyTimeoutMs = 400;
    CGwComm module(options);
    ASSERT_EQ(module.Initialize(0), 1);
    ASSERT_TRUE(peer.WaitFor(kItemDisconnected, 0, 10000)) << "the UPS module found no UPS";

    // The whole sequence with its real 2 s pause before the power request.
    ASSERT_EQ(service.Shutdown(), 1);
    ASSERT_EQ(FirstLine(power), "poweroff mode=2 flags=13");
    std::string command =
        sim.WaitLine([](const std::string& line) { return ShutdownDelay(line) >= 0; }, 5000);
    ASSERT_FALSE(command.empty()) << "the UPS got no turn-off";
    EXPECT_GE(ShutdownDelay(command), kSystemShutdownTime) << command;
    EXPECT_FALSE(sim.WaitEvent("output off", 0)) << "the UPS cut the load before the power-off";
    // The output does go off, once the delay has passed.
    EXPECT_TRUE(sim.WaitEvent("output off (shutdown)", 60000));
    unsetenv("AMPWARDEN_POWER_BACKEND");
}

TEST(UpsTurnOff, AUsbPowerDeviceIsToldItsDelayRoundedUpToCoverTheShutdownTime) {
    awtest::EnsureApp();
    hidcaptures::CHidPowerReplay replay(hidcaptures::CyberPowerCp1500());
    ProgramHome home{"upsturnoffhid"};
    ASSERT_EQ(symlink(POWERDOWN_PATH, home.file("Powerdown").c_str()), 0);
    const std::string power = home.file("power.txt");
    setenv("AMPWARDEN_POWER_BACKEND", ("record:" + power).c_str(), 1);
    // 70 s are more than one of the UPS's minutes.
    WriteText(SettingsFilePath(), "[POWER]\nsystemshutdowntime=70\n");

    const std::string channel = "Test\\awservice.upsturnoffhid." + std::to_string(getpid());
    CCrisisManager service(nullptr);
    ASSERT_EQ(service.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    service.Sequence().Launcher().SetSessionFinder([] { return std::nullopt; });
    upssim::Peer peer;
    ASSERT_TRUE(peer.Join(channel));
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(kPortUsbHid, kItemComm);
    settings.Add(1, kItemScanTime);
    settings.Add(1, kItemIsCloseUps);
    settings.Add(2, kItemIsCloseUpsTime);
    ASSERT_EQ(peer.SendMsg(settings, 0), 1);
    GwCommOptions options;
    options.channel = channel;
    options.usbDevice = [&replay] { return replay.Device(); };
    CGwComm module(options);
    ASSERT_EQ(module.Initialize(0), 1);
    ASSERT_TRUE(peer.WaitFor(kItemDisconnected, 0, 10000)) << "the module found no power device";

    ASSERT_EQ(service.Shutdown(), 1);
    ASSERT_EQ(FirstLine(power), "poweroff mode=2 flags=13");
    ASSERT_TRUE(peer.WaitFor(kItemUpsShutdownActive, 1, 10000)) << "the UPS counts down";
    std::vector<std::vector<BYTE>> delays;
    for (const std::vector<BYTE>& w : replay.Memory().FeatureWrites()) {
        if (!w.empty() && w[0] == 0x15) {
            delays.push_back(w);
        }
    }
    EXPECT_EQ(delays, (std::vector<std::vector<BYTE>>{hidcaptures::Bytes("150200")}))
        << "DelayBeforeShutdown = 2 minutes, once, and never cancelled";
    unsetenv("AMPWARDEN_POWER_BACKEND");
}

}  // namespace
