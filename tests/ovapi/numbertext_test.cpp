// Guards numbers as text under a comma-decimal locale: reading with '.' as
// the decimal point, formatting with it, and leaving the process's own
// locale as it was.
#include "ovapi/numbertext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "support/commalocale.h"

namespace {

struct ParseCase {
    const char* text;
    double value;
    size_t used;  // characters that make up the number
};

TEST(NumberText, ReadsDotDecimalsWhateverTheLocale) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    const ParseCase cases[] = {
        {"2.5", 2.5, 3}, {"13.8", 13.8, 4}, {" \t-0.25V", -0.25, 7}, {"+1e3", 1000, 4},
        {"7", 7, 1},     {"2,5", 2, 1},     {"0x10", 16, 4},         {"abc", 0, 0},
        {"", 0, 0},      {".5", 0.5, 2},    {"1.5.6", 1.5, 3},
    };
    for (const ParseCase& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(CTextToDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    const char* end = "x";
    EXPECT_EQ(CTextToDouble(nullptr, &end), 0);
    EXPECT_EQ(end, nullptr);
    errno = 0;
    EXPECT_TRUE(std::isinf(CTextToDouble("1e999")));
    EXPECT_EQ(errno, ERANGE);
}

TEST(NumberText, WritesDotDecimalsAndLeavesTheLocaleAsItWas) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    char text[64];
    ASSERT_EQ(CFormat(text, sizeof text, "%.2f|%g|%05.1f|%d", 13.8, 2.5, 2.0, 7), 17);
    EXPECT_STREQ(text, "13.80|2.5|002.0|7");
    EXPECT_EQ(CFormatString("%.1f", 230.0), "230.0");
    EXPECT_EQ(CFormatString("%s=%.3f", std::string(300, 'k').c_str(), 0.5),
              std::string(300, 'k') + "=0.500");
    EXPECT_EQ(FixedText(13.8, 2), "13.80");
    EXPECT_EQ(FixedText(-1.005, 0), "-1");
    EXPECT_EQ(FixedText(NAN, 2), "0");

    // The caller's locale is untouched, on this thread and on another.
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2,5");
    std::thread other([] {
        char buffer[16];
        EXPECT_EQ(CFormatString("%.1f", 2.5), "2.5");
        std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
        EXPECT_STREQ(buffer, "2,5");
    });
    other.join();
}

}  // namespace
