// Guards the report descriptor reader on the descriptors of real UPSes: the
// power device is told from a keyboard, each field lands where the device
// puts it with its range, unit and exponent, values come out signed or
// unsigned as their ranges say, and a descriptor that breaks a bound is
// refused whole.
#include "gwcomm/hidreportdescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hidpowercaptures.h"

namespace {

using hidcaptures::Bytes;

CHidReportDescriptor Parsed(const std::string& hex) {
    CHidReportDescriptor d;
    const std::vector<BYTE> bytes = Bytes(hex);
    EXPECT_TRUE(d.Parse(bytes.data(), bytes.size())) << d.Error();
    return d;
}

const HidField* Find(const CHidReportDescriptor& d, HidReportKind kind, std::uint32_t usage,
                     std::uint32_t container) {
    for (const HidField& f : d.Fields()) {
        if (f.kind == kind && f.usage == usage && !f.collections.empty() &&
            f.collections.back() == container) {
            return &f;
        }
    }
    return nullptr;
}

constexpr std::uint32_t kUps = HidUsage(0x84, 0x04);
constexpr std::uint32_t kSummary = HidUsage(0x84, 0x24);
constexpr std::uint32_t kOutput = HidUsage(0x84, 0x1C);
constexpr std::uint32_t kBattery = HidUsage(0x84, 0x12);

TEST(HidReportDescriptor, RealUpsDescriptorsArePowerDevicesAndAKeyboardIsNot) {
    struct Case {
        const char* name;
        std::string hex;
        bool power;
    };
    const Case cases[] = {
        {"CP1500PFCLCD", hidcaptures::CyberPowerCp1500().descriptor, true},
        {"EC850LCD", hidcaptures::CyberPowerEc850lcdDescriptor(), true},
        {"Back-UPS RS 1000G", hidcaptures::ApcBackUpsRs1000g().descriptor, true},
        {"Back-UPS BX1200CI", hidcaptures::ApcBx1200ciDescriptor(), true},
        {"5131:2007", hidcaptures::Usb5131().descriptor, true},
        // The boot keyboard of the HID standard's appendix.
        {"keyboard",
         "05010906a101050719e029e71500250175019508810295017508810195057501050819012905910295017503"
         "910195067508150025650507190029658100c0",
         false},
    };
    for (const Case& c : cases) {
        const CHidReportDescriptor d = Parsed(c.hex);
        EXPECT_EQ(d.IsPowerDevice(), c.power) << c.name;
        ASSERT_FALSE(d.Applications().empty()) << c.name;
        EXPECT_EQ(d.NumberedReports(), c.power) << c.name;
    }
}

TEST(HidReportDescriptor, FieldsLieWhereTheDevicePutsThem) {
    const CHidReportDescriptor cps = Parsed(hidcaptures::CyberPowerCp1500().descriptor);
    // Charge, runtime and its limit share report 8, in input and feature.
    const HidField* runtime = Find(cps, HidReportKind::kFeature, HidUsage(0x85, 0x68), kSummary);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->reportId, 0x08);
    EXPECT_EQ(runtime->bitOffset, 8u);
    EXPECT_EQ(runtime->bitSize, 16u);
    EXPECT_EQ(runtime->logicalMax, 65535) << "a 16-bit maximum of ffff is unsigned";
    EXPECT_EQ(runtime->unit, 0x1001u) << "seconds";
    ASSERT_NE(Find(cps, HidReportKind::kInput, HidUsage(0x85, 0x68), kSummary), nullptr);
    EXPECT_EQ(cps.ReportLength(HidReportKind::kFeature, 0x08), 6u);
    EXPECT_EQ(cps.ReportLength(HidReportKind::kInput, 0x0b), 2u) << "six flags and padding";
    EXPECT_EQ(cps.ReportLength(HidReportKind::kOutput, 0x08), 0u);

    // The flags sit in the present-status collection inside the summary.
    const HidField* ac =
        Find(cps, HidReportKind::kFeature, HidUsage(0x85, 0xD0), HidUsage(0x84, 0x02));
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->reportId, 0x0b);
    EXPECT_EQ(ac->bitSize, 1u);
    EXPECT_EQ(ac->collections, (std::vector<std::uint32_t>{kUps, kSummary, HidUsage(0x84, 0x02)}));

    // The turn-off delay: signed, with a physical range of a minute a step.
    const HidField* delay = Find(cps, HidReportKind::kFeature, HidUsage(0x84, 0x57), kOutput);
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->logicalMin, -1);
    EXPECT_EQ(delay->logicalMax, 32767);
    EXPECT_EQ(delay->physicalMin, -60);
    EXPECT_EQ(delay->physicalMax, 1966020);

    // Two values of one item take their usages in order.
    const HidField* active = Find(cps, HidReportKind::kFeature, HidUsage(0x84, 0x44), kOutput);
    const HidField* apparent = Find(cps, HidReportKind::kFeature, HidUsage(0x84, 0x43), kOutput);
    ASSERT_TRUE(active && apparent);
    EXPECT_EQ(active->bitOffset, 0u);
    EXPECT_EQ(apparent->bitOffset, 16u);
    EXPECT_EQ(active->unit, 0xD121u) << "watts";
    EXPECT_EQ(active->unitExponent, 7);

    // APC gives battery volts in hundredths: exponent 5 on the volt.
    const CHidReportDescriptor apc = Parsed(hidcaptures::ApcBackUpsRs1000g().descriptor);
    const HidField* nominal = Find(apc, HidReportKind::kFeature, HidUsage(0x84, 0x40), kBattery);
    ASSERT_NE(nominal, nullptr);
    EXPECT_EQ(nominal->reportId, 0x25);
    EXPECT_EQ(nominal->unit, 0x00F0D121u);
    EXPECT_EQ(nominal->unitExponent, 5);

    // A byte written 0xFF as a maximum over a minimum of 0 is 255, not -1.
    const CHidReportDescriptor bx = Parsed(hidcaptures::ApcBx1200ciDescriptor());
    const HidField* charge = Find(bx, HidReportKind::kFeature, HidUsage(0x85, 0x66), kSummary);
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->logicalMax, 255);
}

TEST(HidReportDescriptor, ValuesComeOutAsTheirRangesSay) {
    HidField f;
    f.bitOffset = 4;
    f.bitSize = 12;
    f.logicalMin = 0;
    f.logicalMax = 4095;
    const std::vector<BYTE> data{0xF0, 0xAB, 0x00};
    std::int64_t v = 0;
    ASSERT_TRUE(HidFieldValue(f, data.data(), data.size(), v));
    EXPECT_EQ(v, 0xABF) << "bits across a byte boundary, low first";
    f.logicalMin = -2048;
    ASSERT_TRUE(HidFieldValue(f, data.data(), data.size(), v));
    EXPECT_EQ(v, 0xABF - 4096) << "sign-extended under a negative minimum";

    f.bitOffset = 16;
    f.bitSize = 16;
    EXPECT_FALSE(HidFieldValue(f, data.data(), data.size(), v)) << "past the data";
    f.bitOffset = 0;
    f.bitSize = 40;
    EXPECT_FALSE(HidFieldValue(f, data.data(), data.size(), v)) << "wider than a value";

    std::vector<BYTE> out(3, 0xFF);
    f.bitOffset = 4;
    f.bitSize = 12;
    ASSERT_TRUE(HidSetFieldValue(f, out.data(), out.size(), -1 - 0x10));
    EXPECT_EQ(out, (std::vector<BYTE>{0xFF, 0xFE, 0xFF})) << "only the field's bits change";
    ASSERT_TRUE(HidSetFieldValue(f, out.data(), out.size(), 0x123));
    ASSERT_TRUE(HidFieldValue(f, out.data(), out.size(), v));
    EXPECT_EQ(v, 0x123);

    // The CyberPower turn-off delay: a step is a minute.
    const CHidReportDescriptor cps = Parsed(hidcaptures::CyberPowerCp1500().descriptor);
    const HidField* delay = Find(cps, HidReportKind::kFeature, HidUsage(0x84, 0x57), kOutput);
    ASSERT_NE(delay, nullptr);
    EXPECT_DOUBLE_EQ(HidPhysical(*delay, -1), -60);
    EXPECT_DOUBLE_EQ(HidPhysical(*delay, 2), 120);
    EXPECT_EQ(HidLogical(*delay, 60), 1);
    EXPECT_EQ(HidLogical(*delay, 90), 2) << "rounded";
    EXPECT_EQ(HidLogical(*delay, 1e12), 32767) << "held to the range";
    HidField plain;
    plain.logicalMax = 100;
    EXPECT_DOUBLE_EQ(HidPhysical(plain, 42), 42) << "no physical range: the logical value";
}

TEST(HidReportDescriptor, UnitExponentIsASignedNibble) {
    // Power device, UPS, application, report 1: voltages with the exponent
    // written as the nibble e (-2), as 7, and as a whole signed byte (-2).
    const CHidReportDescriptor d = Parsed(
        "05840904a1018501093015002664006721d1f000550e75089501b102"
        "0930550775089501b102093055fe75089501b102c0");
    ASSERT_EQ(d.Fields().size(), 3u);
    EXPECT_EQ(d.Fields()[0].unitExponent, -2);
    EXPECT_EQ(d.Fields()[1].unitExponent, 7);
    EXPECT_EQ(d.Fields()[2].unitExponent, -2);
}

TEST(HidReportDescriptor, ABrokenDescriptorIsRefusedWhole) {
    struct Case {
        const char* name;
        const char* hex;
    };
    const Case cases[] = {
        {"item runs past the end", "05840904a1012601"},
        {"long item runs past the end", "fe0a00"},
        {"end without collection", "c0"},
        {"collection not closed", "05840904a101"},
        {"pop without push", "b4"},
        {"push too deep", "a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4"},
        {"report id 0", "8500"},
        {"report too long", "0584093075ff96ffffb102"},
        {"usage range too large", "058419012affff75019501b102"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        CHidReportDescriptor d;
        const std::vector<BYTE> bytes = Bytes(c.hex);
        EXPECT_FALSE(d.Parse(bytes.data(), bytes.size())) << c.name;
        EXPECT_FALSE(d.Error().empty()) << c.name;
        EXPECT_TRUE(d.Fields().empty()) << c.name;
        EXPECT_FALSE(d.IsPowerDevice()) << c.name;
    }
    // Padding has no field; a constant with a usage is a value (the
    // CyberPower's charge is declared constant).
    const CHidReportDescriptor pad = Parsed("05840904a10175079501810309308103c0");
    ASSERT_EQ(pad.Fields().size(), 1u);
    EXPECT_EQ(pad.Fields()[0].bitOffset, 7u);
    EXPECT_TRUE(pad.Fields()[0].constant);
}

}  // namespace
