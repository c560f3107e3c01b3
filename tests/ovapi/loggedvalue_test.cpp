// Guards how a value from outside appears in a watch-log line: a receiver's
// number or address, a server's name, cannot break the line or forge
// another, and stays readable.
#include "ovapi/loggedvalue.h"

#include <gtest/gtest.h>

namespace {

TEST(LoggedValue, AValueFromOutsideIsLoggedWithItsControlBytesEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"+49 151 12345", "+49 151 12345"},
        {"0151\r\n[2024-01-01,00:00:00]:forged", "0151\\x0D\\x0A[2024-01-01,00:00:00]:forged"},
        {std::string("12\0"
                     "3",
                     4),
         "12\\x003"},
        {"\x1b[2Jcleared", "\\x1B[2Jcleared"},
        {"a\\x0Ab", "a\\x5Cx0Ab"},  // an escape typed in stays apart from a real one
        {"\x7f\xc3\xa4", "\\x7F\\xC3\\xA4"},
        {"", ""},
    };
    for (const auto& [value, logged] : cases) {
        EXPECT_EQ(LoggedValue(value), logged) << logged;
    }
}

}  // namespace
