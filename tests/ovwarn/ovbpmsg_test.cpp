// Guards the pager call against a modem on a pseudo-terminal: the commands it
// receives, BUSY retried up to the number of tries, ERROR, silence and a
// hang-up ending the call as failed, and dial strings that could carry a
// modem command refused before the modem hears anything.
#include "ovwarn/ovbpmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovsms/modemfixture.h"

namespace {

struct Call {
    const char* name;
    std::vector<std::string> dialReplies;  // the answer to each ATDT, the last one repeating
    int tries;
    int result;
    std::size_t dials;  // how many ATDT the modem received
    bool echo = true;   // an echo of the dial counts as an answer, as any reply does
};

class PagerCall : public ::testing::TestWithParam<Call> {
protected:
    ProgramHome home_{"pager"};
};

TEST_P(PagerCall, EndsWithTheModemsAnswer) {
    const Call& c = GetParam();
    std::size_t dialled = 0;
    FakeModem modem(
        home_,
        [&](const std::string& unit) -> std::string {
            if (unit == "ATH") {
                return "\r\nOK\r\n";
            }
            const std::size_t i =
                dialled < c.dialReplies.size() ? dialled : c.dialReplies.size() - 1;
            ++dialled;
            return c.dialReplies[i];
        },
        c.echo);
    COvBpMsg pager;
    ASSERT_EQ(pager.Init(kModemPort), 1);
    EXPECT_EQ(pager.SendMsg("5551234,,4711#", c.tries, 800), c.result);
    std::vector<std::string> expected = {"ATH"};
    expected.insert(expected.end(), c.dials, "ATDT5551234,,4711#");
    EXPECT_EQ(modem.Commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modem, PagerCall,
    ::testing::Values(
        // A pager takes the code and hangs up: the usual end of a good call.
        Call{"Delivered", {"\r\nNO CARRIER\r\n"}, 1, 1, 1},
        Call{"AnyOtherReply", {"\r\nOK\r\n"}, 3, 1, 1},
        Call{"BusyEveryTime", {"\r\nBUSY\r\n"}, 3, 0, 3},
        Call{"BusyThenThrough", {"\r\nBUSY\r\n", "\r\nNO CARRIER\r\n"}, 3, 1, 2},
        Call{"Error", {"\r\nERROR\r\n"}, 3, 0, 1},
        Call{"NoDialtone", {"\r\nNO DIALTONE\r\n"}, 3, 0, 1}, Call{"Silent", {""}, 2, 0, 2, false},
        Call{"HangsUp", {kHangUp}, 3, 0, 1, false}),
    [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

TEST(Pager, NoAnswerToTheHangUpMeansNoModem) {
    ProgramHome home("pager");
    FakeModem modem(
        home, [](const std::string&) { return std::string(); }, false);
    COvBpMsg pager;
    ASSERT_EQ(pager.Init(kModemPort), 1);
    EXPECT_EQ(pager.SendMsg("5551234", 3, 500), 0);
    EXPECT_EQ(modem.Commands(), std::vector<std::string>{"ATH"});
}

TEST(Pager, DialStringsThatAreNoNumberNeverReachTheModem) {
    ProgramHome home("pager");
    FakeModem modem(home, [](const std::string&) { return std::string("\r\nOK\r\n"); });
    COvBpMsg pager;
    EXPECT_EQ(pager.SendMsg("5551234", 1, 500), 0);  // not initialised
    EXPECT_EQ(pager.Init(0), 0);
    ASSERT_EQ(pager.Init(kModemPort), 1);
    EXPECT_EQ(pager.Init(kModemPort), 1);  // already
    for (const char* dial : {"", "5551234;", "5551234\rATZ", "555,Mains failed", "555 1234",
                             ",4711", "5551234,4711;+CMGD=1,4"}) {
        EXPECT_EQ(pager.SendMsg(dial, 1, 500), 0) << dial;
    }
    EXPECT_EQ(pager.SendMsg(nullptr, 1, 500), 0);
    EXPECT_TRUE(modem.Units().empty());
    COvBpMsg missing;
    WriteText(home.file("ampwarden.ini"), "[PORTS]\nCOM7=" + home.file("none") + "\n");
    EXPECT_EQ(missing.Init(kModemPort), 0);
}

}  // namespace
