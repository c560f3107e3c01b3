// Guards the two operating-system tests and what this machine answers.
#include "ovapi/platforminfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>

TEST(PlatformInfoTest, VersionTests) {
    struct Case {
        int platform;
        int major;
        bool nt;
        bool six;
    } cases[] = {{1, 4, false, false},
                 {1, 6, false, false},
                 {2, 5, true, false},
                 {2, 6, true, true},
                 {2, 10, true, true}};
    for (const Case& c : cases) {
        PlatformInfo info{c.platform, c.major};
        EXPECT_EQ(info.IsNtFamily(), c.nt);
        EXPECT_EQ(info.IsVersion6OrLater(), c.six);
    }
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    PlatformInfo here = PlatformInfo::Current();
    EXPECT_EQ(here.platformId, 2);
    EXPECT_EQ(here.majorVersion, std::max(6, std::atoi(name.release)));
    EXPECT_TRUE(here.IsVersion6OrLater());
}
