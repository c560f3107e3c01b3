// SMS-SUBMIT PDU encoding.
#include "ovsms/smspdu.h"

#include <cstdio>

namespace {

char SemiOctet(char c) {
    switch (c) {
        case '*':
            return 'A';
        case '#':
            return 'B';
        default:
            return c;
    }
}

std::string Hex2(unsigned value) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", value & 0xFFu);
    return buffer;
}

std::string Digits(const std::string& number) {
    return (!number.empty() && number[0] == '+') ? number.substr(1) : number;
}

const char* TypeOfNumber(const std::string& number) {
    return (!number.empty() && number[0] == '+') ? "91" : "81";
}

}  // namespace

std::string SwappedSemiOctets(const std::string& number) {
    std::string digits = Digits(number);
    if (digits.size() % 2 != 0) {
        digits.push_back('F');
    }
    std::string out;
    out.reserve(digits.size());
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(SemiOctet(digits[i + 1]));
        out.push_back(SemiOctet(digits[i]));
    }
    return out;
}

SmsPdu EncodeSmsPdu(const std::string& centre, const std::string& phone, const BYTE* data,
                    int length, bool ucs2, bool statusReport) {
    SmsPdu pdu;
    std::string& t = pdu.text;
    if (centre.empty()) {
        t += "00";
    } else {
        const std::string swapped = SwappedSemiOctets(centre);
        // In octets: the type byte and the digit pairs.
        t += Hex2(static_cast<unsigned>(1 + swapped.size() / 2));
        t += TypeOfNumber(centre);
        t += swapped;
    }
    t += statusReport ? "3100" : "1100";
    const std::string destination = SwappedSemiOctets(phone);
    t += Hex2(static_cast<unsigned>(Digits(phone).size()));
    t += TypeOfNumber(phone);
    t += destination;
    t += ucs2 ? "0008" : "00f5";
    t += "A7";
    if (length < 0) {
        length = 0;
    }
    t += Hex2(static_cast<unsigned>(length));
    for (int i = 0; i < length; ++i) {
        t += Hex2(data[i]);
    }
    pdu.length = length + static_cast<int>(destination.size() / 2) + 8;
    t.push_back('\x1a');
    t.push_back('\r');
    return pdu;
}
