// Receiver numbers that may be written into modem commands.
#include "ovsms/phonenumber.h"

#include <cstring>
#include <string>

namespace {

bool IsKey(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#';
}

constexpr std::size_t kMaxDialString = 80;

}  // namespace

bool IsPhoneNumber(const char* number) {
    if (number == nullptr) {
        return false;
    }
    const char* p = number[0] == '+' ? number + 1 : number;
    int digits = 0;
    for (; *p != '\0'; ++p) {
        if (!IsKey(*p) || ++digits > kMaxPhoneDigits) {
            return false;
        }
    }
    return digits > 0;
}

bool IsPagerDialString(const char* dial) {
    if (dial == nullptr || std::strlen(dial) > kMaxDialString) {
        return false;
    }
    // The number first, then pauses and the keys of the pager code.
    const char* pause = std::strchr(dial, ',');
    const std::string number = pause == nullptr ? std::string(dial) : std::string(dial, pause);
    if (!IsPhoneNumber(number.c_str())) {
        return false;
    }
    for (const char* p = pause; p != nullptr && *p != '\0'; ++p) {
        if (!IsKey(*p) && *p != ',') {
            return false;
        }
    }
    return true;
}
