// Dotted IPv4 text.
#include "gwconfig/ipv4text.h"

#include <cctype>

bool ParseIpv4(const std::string& text, std::uint32_t* address) {
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) {
        return false;
    }
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t i = begin;
    while (i <= end) {
        int number = 0;
        int digits = 0;
        while (i <= end && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number = number * 10 + (text[i] - '0');
            // Three digits at most: "0001" is no address part.
            if (++digits > 3 || number > 255) {
                return false;
            }
            ++i;
        }
        if (digits == 0 || ++parts > 4) {
            return false;
        }
        value = (value << 8) | static_cast<std::uint32_t>(number);
        if (i <= end) {
            if (text[i] != '.' || i == end) {
                return false;
            }
            ++i;
        }
    }
    if (parts != 4) {
        return false;
    }
    if (address != nullptr) {
        *address = value;
    }
    return true;
}

std::string Ipv4Text(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}
