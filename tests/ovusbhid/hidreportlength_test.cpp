// Guards reading the output report length out of a HID report descriptor:
// plain and numbered reports, bit-packed fields, push/pop, long items, and
// descriptors that are truncated, empty or malformed.
#include "ovusbhid/hidreportlength.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<BYTE> descriptor;
    int length;
};

class ReportLength : public ::testing::TestWithParam<Case> {};

TEST_P(ReportLength, IsTheLongestOutputReportPlusTheIdByte) {
    const Case& c = GetParam();
    EXPECT_EQ(HidOutputReportLength(c.descriptor.data(), c.descriptor.size()), c.length);
}

// Vendor page, application collection, 8 x 8-bit input and output.
const std::vector<BYTE> kBridge = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                   0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01,
                                   0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportLength,
    ::testing::Values(Case{"SerialBridge", kBridge, 9},
                      Case{"NumberedReports",
                           {0x75, 0x08, 0x85, 0x01, 0x95, 0x04, 0x91, 0x02, 0x85, 0x02, 0x95, 0x10,
                            0x91, 0x02},
                           17},
                      Case{"BitFields",
                           {0x75, 0x01, 0x95, 0x05, 0x91, 0x02, 0x75, 0x03, 0x95, 0x01, 0x91, 0x03},
                           2},
                      Case{"PushPop",
                           {0x75, 0x08, 0x95, 0x02, 0xA4, 0x95, 0x10, 0x91, 0x02, 0xB4, 0x91, 0x02},
                           19},
                      Case{"LongItemSkipped",
                           {0xFE, 0x02, 0x00, 0x91, 0x02, 0x75, 0x08, 0x95, 0x03, 0x91, 0x02},
                           4},
                      Case{"InputOnly", {0x75, 0x08, 0x95, 0x08, 0x81, 0x02}, 0},
                      Case{"Empty", {}, 0}, Case{"TruncatedItem", {0x75, 0x08, 0x95}, 0},
                      Case{"TruncatedLongItem", {0xFE, 0x05, 0x00, 0x01}, 0},
                      Case{"PopWithoutPush", {0xB4, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02}, 0},
                      Case{"HugeCountIsBounded",
                           {0x75, 0x20, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02, 0x91, 0x02},
                           (1 << 20) / 8 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportLengthLimits, PushStackDeeperThanSixteenIsMalformed) {
    std::vector<BYTE> deep(17, 0xA4);
    deep.insert(deep.end(), {0x75, 0x08, 0x95, 0x01, 0x91, 0x02});
    EXPECT_EQ(HidOutputReportLength(deep.data(), deep.size()), 0);
    std::vector<BYTE> fits(16, 0xA4);
    fits.insert(fits.end(), {0x75, 0x08, 0x95, 0x01, 0x91, 0x02});
    EXPECT_EQ(HidOutputReportLength(fits.data(), fits.size()), 2);
    EXPECT_EQ(HidOutputReportLength(nullptr, 10), 0);
}

}  // namespace
