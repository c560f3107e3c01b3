// Guards the crisis rules against a member of the group "ampwarden" who is
// not root (a child with the group's id), through the real service on
// upssim: a 259 or 271 it sends with a crisis event while the UPS module's
// latest reading shows no such crisis starts no countdown and no power-off,
// and the service's log names the sender's process; a reading it makes up
// is not evaluated at all; the UPS's own mains failure is still warned and
// counted down. As root the test runs in a mount namespace
// of its own, whose /etc/group has the group when this machine has none.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "accessgroup.h"
#include "serviceonsim.h"
#include "support/stranger.h"

namespace {

using e2e::Eventually;

e2e::AccessGroup g_group;

using ForgedTest = e2e::ServiceOnSimTest;

// Sends the groups as a member of the group; its process id, or why not.
std::string SendAsMember(const std::vector<std::pair<UINT, int>>& groups) {
    Stranger member(
        [&]() -> std::string {
            COvLMsg channel;
            if (channel.InitEngine("Global\\Ampwarden", CUIntArray(), nullptr, 0, 1024, 128) == 0) {
                return "not joined";
            }
            for (const auto& [id, value] : groups) {
                COvfDataGroup group;
                group.Add(value, id);
                if (channel.SendMsg(group, 0) == 0) {
                    return "not sent";
                }
            }
            return std::to_string(getpid());
        },
        {g_group.gid});
    return member.said();
}

TEST_F(ForgedTest, ACrisisAMemberSaysBeganStartsNothingAndTheSenderIsNamed) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_TRUE(g_group.there) << "the group ampwarden could not be provided";
    m_home.Settings(
        Settings(1, "", "", "", "iscommstop=1\niscommstoptime=1\nislowvolt=1\nislowvolttime=1\n"));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    const std::string pid =
        SendAsMember({{kItemEventWarned, static_cast<int>(kEventMainsFailed)},
                      {kItemEventWarned, static_cast<int>(kEventBatteryLow)},
                      {kItemCrisisOnAtStart, static_cast<int>(kEventDisconnected)}});
    ASSERT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;
    for (const std::string& refused : {"item 259 of event 1058 from process " + pid + " refused",
                                       "item 259 of event 1057 from process " + pid + " refused",
                                       "item 271 of event 1065 from process " + pid + " refused"}) {
        EXPECT_TRUE(Eventually([&] { return ServiceLogHas(refused); }, 10000))
            << refused << "\n"
            << ReadText(m_home.File("service.log"));
    }
    // A second's countdown would have run out by now.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(ServiceLogHas("countdown of")) << ReadText(m_home.File("service.log"));
    EXPECT_TRUE(m_watcher.Items(kItemCountdownOwner, mark).empty());
    EXPECT_FALSE(FileExists(m_home.PowerFile()));

    // The UPS's own mains failure is what counts.
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1058 starts"); }, 5000))
        << ReadText(m_home.File("service.log"));
    m_sim.Send("mains restore");
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 15000));
    StopService();
}

TEST_F(ForgedTest, AReadingAMemberMakesUpIsNotEvaluatedAndLeavesTheRealOneWarned) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_TRUE(g_group.there) << "the group ampwarden could not be provided";
    m_home.Settings(Settings(1));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    // The mains "fail" and come "back": had the engine taken it, the real
    // failure below would count as warned already, or everybody be warned.
    const std::string pid = SendAsMember({{kItemMainsFailed, 0}, {kItemMainsFailed, 1}});
    ASSERT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;
    const std::string ignored = "status item 560 from process " + pid + " ignored";
    EXPECT_TRUE(Eventually(
        [&] { return ReadText(m_home.File("service.out")).find(ignored) != std::string::npos; },
        10000))
        << ReadText(m_home.File("service.out"));
    EXPECT_TRUE(m_watcher.Items(kItemEventWarned, mark).empty()) << "nobody was warned";

    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1058 starts"); }, 5000));
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventMainsFailed); }, 5000));
    m_sim.Send("mains restore");
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 15000));
    StopService();
}

}  // namespace

int main(int argc, char** argv) {
    g_group = e2e::ProvideAccessGroup();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
