// Guards the console's receiver on the real channel: status items reach the
// window in order, search results only as text, a port that is missing or
// in use is reported, nothing is handled while the service is being
// started, and an alert code is shown at its fourth report only, the rest of
// its group waiting until then.
#include "consolemsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "consolefixture.h"
#include "contracts/items.h"
#include "gwcomm/upssimfixture.h"

namespace {

class Recorder : public IConsoleTarget {
public:
    void StatusItem(const COvfData& item) override { Add("item " + std::to_string(item.m_nID)); }
    void SearchResult(const std::string& address) override { Add("search " + address); }
    void Message(const std::string& text) override { Add("message " + text); }

    void Add(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(what);
        m_changed.notify_all();
    }
    // Waits for n entries, the last of them last when given; the entries then.
    std::vector<std::string> Wait(std::size_t n, const char* last = nullptr, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_seen.size() >= n && (last == nullptr || m_seen.back() == last);
        });
        return m_seen;
    }
    // Calls of OnReceive so far (counted by the member below).
    std::atomic<int> groups{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_seen;
};

class ConsoleMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_member.InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128), 0);
        ASSERT_TRUE(m_peer.Join(kMainChannelName));
    }
    void Send(const COvfDataGroup& group) { ASSERT_EQ(m_peer.SendMsg(group, 0), 1); }
    // A group of int items, "id=value" each.
    void Send(std::initializer_list<std::pair<UINT, int>> items) {
        COvfDataGroup group;
        for (auto [id, value] : items) {
            group.Add(value, id);
        }
        Send(group);
    }
    // A marker group the test waits for, so that "nothing arrived" is seen.
    std::vector<std::string> Fence(std::size_t before) {
        Send({{kItemMainsFailed, 0}});
        return m_target.Wait(before + 1, "item 560");
    }

    // The console's member, counting the groups it was handed.
    class Member : public CConsoleMsg {
    public:
        explicit Member(Recorder* target) : CConsoleMsg(target), m_target(target) {}
        ~Member() override { LeaveEngine(); }
        void OnReceive(COvfDataGroup* group, UINT flags) override {
            CConsoleMsg::OnReceive(group, flags);
            ++m_target->groups;
        }

    private:
        Recorder* m_target;
    };

    consoletest::ConsoleHome m_home;
    Recorder m_target;
    Member m_member{&m_target};
    upssim::Peer m_peer;
};

TEST_F(ConsoleMsgTest, StatusItemsReachTheWindowInOrderOthersAreDropped) {
    COvfDataGroup group;
    group.Add(1, kItemDisconnected);
    group.Add(3, kItemLink);
    group.Add(1, kItemCmdPowerSettings);  // not the console's
    COvfData volts;
    volts.m_nID = kItemInputVoltage;
    volts.Set_float(229.5f);
    group.Add(volts);
    group.Add(1, kItemHelpChosen);
    group.Add(1, kItemCmdQuit);
    Send(group);
    EXPECT_EQ(
        m_target.Wait(5, "item 2048"),
        (std::vector<std::string>{"item 568", "item 1025", "item 544", "item 779", "item 2048"}));
}

TEST_F(ConsoleMsgTest, SearchResultsAsTextOnlyAndAMissingPortIsReported) {
    COvfDataGroup group;
    group.Add("127.0.0.2", kItemSearchResult);
    group.Add(2130706435, kItemSearchResult);  // a number is no address
    group.Add(1, kItemPortUnavailable);
    Send(group);
    EXPECT_EQ(Fence(2),
              (std::vector<std::string>{"search 127.0.0.2",
                                        "message This port is in use or not exist !", "item 560"}));
}

TEST_F(ConsoleMsgTest, NothingIsHandledWhileTheServiceIsBeingStarted) {
    m_member.SetEnabled(false);
    Send({{kItemDisconnected, 1}});
    ASSERT_TRUE(consoletest::PumpUntil([&] { return m_target.groups.load() == 1; }));
    m_member.SetEnabled(true);
    EXPECT_EQ(Fence(0), (std::vector<std::string>{"item 560"}));
}

TEST_F(ConsoleMsgTest, AnAlertIsShownAtItsFourthReportAndItsGroupWaitsMeanwhile) {
    const std::string shown = "message Remote UPS can not be monitored!";
    // Three reports: each group ends at the alert, its status item unhandled.
    for (int i = 0; i < 3; ++i) {
        Send({{kItemAlert, 2}, {kItemBatteryLow, 1}});
    }
    EXPECT_EQ(Fence(0), (std::vector<std::string>{"item 560"}));
    // The fourth shows it and goes on with the group.
    Send({{kItemAlert, 2}, {kItemBatteryLow, 1}});
    EXPECT_EQ(m_target.Wait(3, "item 561"),
              (std::vector<std::string>{"item 560", shown, "item 561"}));
    // The same value again shows nothing, and stops its group.
    Send({{kItemAlert, 2}, {kItemBatteryLow, 0}});
    std::vector<std::string> seen = Fence(3);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), "item 560");
    // Another value is counted afresh; values other than 2 show nothing.
    for (int i = 0; i < 4; ++i) {
        Send({{kItemAlert, 1}});
    }
    seen = Fence(4);
    EXPECT_EQ(seen.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        Send({{kItemAlert, 2}});
    }
    seen = Fence(5);
    ASSERT_EQ(seen.size(), 7u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[5], shown);
}

}  // namespace
