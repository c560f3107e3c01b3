// Guards what a warning says of where and when: the outcome of a crisis
// (its rule's delay, a running countdown that ends sooner, hibernation, a
// rule switched off, an event that is no crisis), the e-mail's subject and
// the facts after the receiver's body, the SMS within its room (whole
// pieces dropped from the end: 70 through the modem, 160 through the
// gateway for the GSM alphabet's ASCII, 70 for any other text, and never
// past the record's bytes), and the network message in one line; the pager
// keeps its digits.
#include "gwwarn/warnwording.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "contracts/events.h"
#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnrequest.h"

namespace {

// 2024-05-01 12:00:00 UTC.
constexpr std::time_t kNoon = 1714564800;

class WarnWordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    static COvfDataGroup Stored(const std::vector<std::pair<UINT, int>>& values) {
        COvfDataGroup g;
        for (const auto& [id, value] : values) {
            g.Add(value, id);
        }
        return g;
    }
    static WarnWording Wording(const std::string& outcome = "") {
        WarnWording w;
        w.host = "web01";
        w.ups = "ups";
        w.link = "COM9";
        SetWarnTime(w, kNoon);
        w.readings = "battery 90 %, runtime 12 min, input 0.0 V, load 23 %";
        w.outcome = outcome;
        return w;
    }
};

TEST_F(WarnWordingTest, TheOutcomeOfACrisisIsWhenThisComputerGoesDown) {
    const int mains = static_cast<int>(kEventMainsFailed);
    struct Case {
        int event;
        std::vector<std::pair<UINT, int>> stored;
        const char* outcome;
    } cases[] = {
        {mains,
         {{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 5}},
         "this computer shuts down at 12:05:00 unless the mains return"},
        // An overload's countdown that runs already ends first.
        {mains,
         {{kItemIsAcFailDelay, 1},
          {kItemIsAcFailDelayTime, 5},
          {kItemCountdownOwner, static_cast<int>(kEventOverload)},
          {kItemCountdownLeft, 90}},
         "this computer shuts down at 12:01:30 unless the mains return"},
        {mains,
         {{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 5}, {kItemCloseType, 1}},
         "this computer hibernates at 12:05:00 unless the mains return"},
        {static_cast<int>(kEventBatteryLow),
         {{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 30}},
         "this computer shuts down at 12:00:30 unless the battery recovers"},
        {mains, {{kItemIsAcFailDelay, 0}, {kItemIsAcFailDelayTime, 5}}, ""},
        {static_cast<int>(ClearingEventOf(kEventMainsFailed)), {{kItemIsAcFailDelay, 1}}, ""},
        {static_cast<int>(kEventSelfTest), {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WarnOutcome(c.event, Stored(c.stored), kNoon), c.outcome) << c.event;
    }
}

TEST_F(WarnWordingTest, AnEmailSaysWhereAndWhenAfterTheReceiversText) {
    CWarnDefinition d{1058,
                      kWarnTypeEmail,
                      1,
                      "alice",
                      "alice@example.org",
                      "AC Fail",
                      "The mains failed in room 2."};
    const CWarnDefinition told =
        Worded(d, Wording("this computer shuts down at 12:05:00 unless the mains return"), false);
    EXPECT_EQ(told.desc, "[web01] AC Fail");
    EXPECT_EQ(told.memo,
              "The mains failed in room 2.\n\nHost: web01\nUPS: ups on COM9\n"
              "Time: 2024-05-01 12:00:00 UTC\nEvent: AC Fail\n"
              "Readings: battery 90 %, runtime 12 min, input 0.0 V, load 23 %\n"
              "This computer shuts down at 12:05:00 unless the mains return.\n");
    EXPECT_EQ(told.target, d.target);
    d.memo = " ";  // a receiver without a body of its own
    EXPECT_EQ(Worded(d, Wording(), false).memo.rfind("Host: web01\n", 0), 0u);
}

TEST_F(WarnWordingTest, AnSmsKeepsTheMostImportantWithinItsRoom) {
    const WarnWording w = Wording("this computer shuts down at 12:05:00 unless the mains return");
    CWarnDefinition d{1058, kWarnTypeSms, 1, "alice", "+4915112345", "AC Fail", "AC Fail"};
    // Through the gateway the ASCII text has 160 characters, cut to the
    // record's 139 bytes: the readings and the UPS go.
    EXPECT_EQ(Worded(d, w, false).memo,
              "[web01] AC Fail; this computer shuts down at 12:05:00 unless the mains return; "
              "at 12:00:00 UTC");
    // Through the modem, 70: the host, the event and the outcome do not fit
    // together, so the first piece is what is left.
    EXPECT_EQ(Worded(d, w, true).memo, "[web01] AC Fail");
    // Without an outcome the time and readings come next.
    EXPECT_EQ(Worded(d, Wording(), true).memo, "[web01] AC Fail; at 12:00:00 UTC");
    // A text beyond the GSM alphabet goes as UCS2: 70 characters.
    d.memo = "Netzausfall \u00fcberall";
    EXPECT_LE(Worded(d, w, false).memo.size(), 70u * 2);
    EXPECT_TRUE(IsGsmText("[a{b}] 50%"));
    EXPECT_FALSE(IsGsmText("`x`"));
    // A first piece that alone is too long is cut on a character.
    const std::string cut = WordedSms(std::string(80, 'x') + "\u00e9", Wording(), false, 139);
    EXPECT_EQ(cut, "[web01] " + std::string(62, 'x'));
}

TEST_F(WarnWordingTest, ANetworkMessageIsOneLineAndAPagerKeepsItsDigits) {
    CWarnDefinition net{1058, kWarnTypeNetMessage, 1, "SYSTEM", "", "AC Fail", ""};
    EXPECT_EQ(Worded(net, Wording(), false).desc,
              "[web01] AC Fail; at 12:00:00 UTC; battery 90 %, runtime 12 min, input 0.0 V, "
              "load 23 %; UPS ups on COM9");
    CWarnDefinition pager{1058, kWarnTypePager, 1, "bob", "1234", "56", ""};
    EXPECT_EQ(Worded(pager, Wording("x"), false).desc, "56");
}

}  // namespace
