// The e-mail address check of the dialogs.
#include "gwconfig/mailaddress.h"

#include <cstring>

bool IsMailAddress(const std::string& address) {
    const std::size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos || address.find('.') == std::string::npos) {
        return false;
    }
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f || std::strchr(",;<>()[]\"\\:", c) != nullptr) {
            return false;
        }
    }
    return true;
}
