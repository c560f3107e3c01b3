// Guards the simulator's faithfulness against NUT's own serial Megatec
// driver: nutdrv_qx accepts upssim with the full Megatec protocol (which
// checks the identity reply) and with plain Q1, and what upsc then reads
// through upsd follows the simulator's state, bit 5 included as the peer
// reads it for each kind of UPS.
#include <gtest/gtest.h>

#include <string>

#include "nutdriverfixture.h"
#include "upssimfixture.h"

namespace {

struct Case {
    const char* protocol;
    const char* type;
    const char* regulate;  // the state change that sets bit 5
    const char* status;    // what NUT makes of it
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.protocol << " on " << c.type;
}

class UpsSimUnderNut : public ::testing::TestWithParam<Case> {};

TEST_P(UpsSimUnderNut, TheDriverAcceptsTheSimulatorAndFollowsIt) {
    if (!nutdrv::Installed()) {
        GTEST_SKIP() << "NUT's nutdrv_qx and upsd are not installed (package nut-server)";
    }
    if (!gwnet::Executable(nutdrv::kUpsc)) {
        GTEST_SKIP() << "NUT's upsc is not installed (package nut-client)";
    }
    const Case& c = GetParam();
    upssim::Simulator sim({"--type", c.type});
    ASSERT_FALSE(sim.Path().empty());
    nutdrv::NutDriver nut;
    // Measurements at every poll too: NUT reads bit 5 by comparing them.
    ASSERT_TRUE(nut.Start(sim.Path(), c.protocol, 1, 1)) << "see " << nut.Dir();
    std::string all;
    ASSERT_TRUE(nut.WaitUpsc("ups.status: OL\n", 10000, &all)) << all;
    for (const char* line : {"input.voltage: 230.0", "output.voltage: 230.0", "ups.load: 23",
                             "input.frequency: 50.0", "ups.temperature: 25.0"}) {
        EXPECT_NE(all.find(std::string("\n") + line + "\n"), std::string::npos)
            << line << " in:" << all;
    }
    if (std::string(c.protocol) == "megatec") {
        // Only the full protocol asks for the identity.
        EXPECT_NE(all.find("\ndevice.mfr: UPSSIM\n"), std::string::npos) << all;
        EXPECT_NE(all.find("\nups.firmware: 1.0\n"), std::string::npos) << all;
    }
    sim.Send(c.regulate);
    EXPECT_TRUE(nut.WaitUpsc(std::string("ups.status: ") + c.status + "\n", 10000, &all)) << all;
    sim.Send("mains fail");
    sim.Send("battery low");
    EXPECT_TRUE(nut.WaitUpsc("ups.status: OB LB", 10000, &all)) << all;
    EXPECT_TRUE(nut.WaitUpsc("input.voltage: 0.0\n", 10000, &all)) << all;
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpsSimUnderNut,
                         ::testing::Values(Case{"megatec", "line-interactive", "boost on",
                                                "OL BOOST"},
                                           Case{"megatec", "standby", "buck on", "OL TRIM"},
                                           Case{"q1", "online", "bypass on", "OL BYPASS"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name =
                                 std::string(info.param.protocol) + "_" + info.param.type;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
