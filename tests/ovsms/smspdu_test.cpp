// Guards the SMS-SUBMIT encoding byte for byte, the numbers that may reach a
// modem, and the UTF-8 helpers the message texts are cut and converted with.
#include "ovsms/smspdu.h"

#include <gtest/gtest.h>

#include <string>

#include "ovapi/utf8cut.h"
#include "ovsms/phonenumber.h"
#include "ovsms/utf8text.h"

namespace {

const BYTE* Bytes(const std::string& s) {
    return reinterpret_cast<const BYTE*>(s.data());
}

TEST(SmsPdu, EightBitMessageComesOutByteForByte) {
    const std::string text = "Test";
    const SmsPdu pdu = EncodeSmsPdu("+8613800100500", "13912345678", Bytes(text), 4, false, false);
    EXPECT_EQ(pdu.text, std::string("0891683108100005F0") + "1100" + "0b" + "81" + "3119325476F8" +
                            "00f5" + "A7" + "04" + "54657374" + "\x1a\r");
    EXPECT_EQ(pdu.length, 18);
}

TEST(SmsPdu, CentreReportCodingAndAddressKindsChangeTheirParts) {
    const std::string hi = "hi";
    struct Case {
        const char* centre;
        const char* phone;
        bool ucs2;
        bool report;
        const char* expected;
        int length;
    } cases[] = {
        // No centre: the SIM's own.
        {"", "13912345678", false, false,
         "001100"
         "0b813119325476F8"
         "00f5A7"
         "026869",
         16},
        // A national centre, a status report, an international destination.
        {"13800", "+4917012", true, true,
         "04813108F0"
         "3100"
         "0791947110F2"
         "0008A7"
         "026869",
         14},
        // "*" and "#" are the semi-octets A and B.
        {"", "*21#", false, false,
         "001100"
         "04812AB1"
         "00f5A7"
         "026869",
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        const SmsPdu pdu = EncodeSmsPdu(c.centre, c.phone, Bytes(hi), 2, c.ucs2, c.report);
        EXPECT_EQ(pdu.text, std::string(c.expected) + "\x1a\r");
        EXPECT_EQ(pdu.length, c.length);
    }
    EXPECT_EQ(SwappedSemiOctets("13800"), "3108F0");
}

TEST(PhoneNumber, OnlyWhatAKeypadDialsPasses) {
    struct Case {
        const char* number;
        bool phone;
        bool pager;
    } cases[] = {
        {"13912345678", true, true},
        {"+8613912345678", true, true},
        {"*21#", true, true},
        {"555,1234", false, true},  // the pager code after a pause
        {"555,,#99", false, true},
        {"", false, false},
        {"+", false, false},
        {",123", false, false},
        {"123;H", false, false},  // a dial modifier, then a command
        {"123\rAT+CFUN=0", false, false},
        {"123\n", false, false},
        {"12 34", false, false},
        {"12+34", false, false},
        {"123W456", false, false},
        {"123456789012345678901", false, false},  // 21 digits
        {"12345678901234567890", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(IsPhoneNumber(c.number), c.phone);
        EXPECT_EQ(IsPagerDialString(c.number), c.pager);
    }
    EXPECT_FALSE(IsPhoneNumber(nullptr));
    EXPECT_FALSE(IsPagerDialString(nullptr));
    EXPECT_FALSE(IsPagerDialString(std::string(81, '1').c_str()));
}

TEST(Utf8Text, CutsOnlyBetweenCharactersAndConvertsToUtf16) {
    const std::string mixed = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x94\x8B";  // a é 中 🔋
    const std::size_t cuts[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 3},   {4, 3},
                                   {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
    for (const auto& c : cuts) {
        EXPECT_EQ(Utf8CutLength(mixed, c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(Utf8ToUtf16(mixed), std::u16string(u"a\u00e9\u4e2d\U0001F50B"));
    // Stray continuation, overlong form, a surrogate, a cut-off sequence.
    EXPECT_EQ(Utf8ToUtf16("\x80x\xC0\xAFy\xED\xA0\x80z\xE4\xB8"),
              std::u16string(u"\uFFFDx\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFDz\uFFFD\uFFFD"));
}

}  // namespace
