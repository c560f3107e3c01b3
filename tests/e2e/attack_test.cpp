// Guards the real service against what would switch the protection off
// unseen: a stranger (uid 65534) who planted the channel's name and holds it
// locked before the service starts, and a UPS whose replies carry one
// impossible number. The service must still watch the UPS and end a mains
// failure in the recorded power-off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/items.h"
#include "e2efixture.h"
#include "ovapi/sharedaccess.h"
#include "ovmsgeng/segmentname.h"
#include "support/stranger.h"

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr int kCom = 9;
constexpr const char* kChannel = "Global\\Ampwarden";

class AttackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start"; }

    // The UPS on the simulator, and a low battery that is acted on at the
    // countdown's first tick.
    void WriteSettings() const {
        m_home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                        "\n[CRISIS]\nislowvolt=1\nislowvolttime=0\n"
                        "[WARNING]\niswindow=1\nissound=0\nscantime=1\n");
    }

    void StartService() {
        WriteText(m_home.File("AwService_OvDebug.ini"),
                  "[AwService.exe]\nLEVEL=200\nFILE_NAME=" + m_home.File("service.log") +
                      "\n[GwComm.dll]\nLEVEL=300\nFILE_NAME=" + m_home.File("gwcomm.log") + "\n");
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_GT(m_service->Pid(), 0);
    }

    // Joins the channel once the service did, and waits until the UPS
    // module reports the UPS connected.
    void WatchTheService() {
        ASSERT_TRUE(m_watcher.Join(kChannel));
        ASSERT_TRUE(Eventually(
            [&] {
                COvfDataGroup stored;
                m_watcher.GetData(stored);
                const int i = stored.GetIndex(kItemDisconnected);
                return i >= 0 && stored.GetAt(i).Get_int() == 0;
            },
            20000))
            << "the UPS was found: " << ReadText(m_home.File("service.out"));
    }

    // A mains failure that runs the battery low ends in the power-off
    // request of the recording backend.
    void ExpectPowerOffOnMainsFailure() {
        m_sim.Send("mains fail");
        m_sim.Send("battery low");
        ASSERT_TRUE(Eventually([&] { return FileExists(m_home.PowerFile()); }, 30000))
            << ReadText(m_home.File("service.out"));
        EXPECT_NE(ReadText(m_home.PowerFile()).find("poweroff mode=2"), std::string::npos);
    }

    void StopService() {
        m_service->Signal(SIGTERM);
        EXPECT_NE(m_service->Wait(30000), -1) << "the service did not end on SIGTERM";
    }

    CHome m_home;
    upssim::Simulator m_sim;
    upssim::Peer m_watcher;
    std::unique_ptr<CProgram> m_service;
};

TEST_F(AttackTest, AStrangersLockedSquatOnTheChannelDoesNotKeepTheServiceFromItsJob) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    const std::string path = "/dev/shm" + OvLMsgSegmentName(kChannel);
    Stranger squatter([&]() -> std::string {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            return "cannot create";
        }
        return LockFileByte(fd, 0, F_WRLCK, false) ? "" : "cannot lock";
    });
    ASSERT_EQ(squatter.said(), "");
    WriteSettings();
    StartService();
    ASSERT_TRUE(Eventually(
        [&] {
            struct stat st {};
            return lstat(path.c_str(), &st) == 0 && st.st_uid == 0;
        },
        20000))
        << "the service put a channel of its own under the name: "
        << ReadText(m_home.File("service.out"));
    WatchTheService();
    ExpectPowerOffOnMainsFailure();
    StopService();
}

// One field of every Q1 reply reads a number it cannot be, as from a broken
// sensor: the reply is used without it, so the mains failure its status bits
// tell still begins and runs out in the power-off; the field is logged once.
struct BadField {
    const char* name;
    const char* control;  // upssim's command
    const char* field;    // as the log names it
};

class AttackBadFieldTest : public AttackTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(AttackBadFieldTest, OneImpossibleNumberDoesNotHideAMainsFailure) {
    m_sim.Send(GetParam().control);
    ASSERT_TRUE(m_sim.WaitEvent(GetParam().control, 5000));
    WriteSettings();
    StartService();
    WatchTheService();
    ExpectPowerOffOnMainsFailure();
    const std::string log = ReadText(m_home.File("gwcomm.log"));
    const std::string told = std::string("the ") + GetParam().field + " of the Q1 reply is out";
    const std::size_t first = log.find(told);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(told, first + 1), std::string::npos) << "told once: " << log;
    StopService();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AttackBadFieldTest,
    ::testing::Values(BadField{"InputVoltage", "field input 99999", "input voltage"},
                      BadField{"BatteryVoltage", "field battery -5.0", "battery voltage"},
                      BadField{"Load", "field load 999", "output load"},
                      BadField{"Frequency", "field frequency 150.1", "input frequency"},
                      BadField{"Temperature", "field temperature 999.9", "temperature"},
                      BadField{"OutputVoltage", "field output abc", "output voltage"}),
    [](const ::testing::TestParamInfo<BadField>& info) { return info.param.name; });

}  // namespace
