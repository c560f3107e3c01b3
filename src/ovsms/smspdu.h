// The SMS-SUBMIT PDU as hexadecimal text, built without a modem so that it
// can be checked byte for byte.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

struct SmsPdu {
    std::string text;  // the PDU in hexadecimal, then Ctrl-Z and a carriage return
    int length = 0;    // octets after the service centre part (for AT+CMGS)
};

// Builds the PDU: the centre part ("00" when centre is empty), "1100" or
// "3100" (status report), the destination, "00f5A7" (8-bit) or "0008A7"
// (UCS2, relative validity of one day), the user data length and the data.
// The numbers are taken as they are: the caller checks them first
// (phonenumber.h); "*" and "#" are the semi-octets A and B. data holds at
// most 140 bytes.
AW_EXPORT SmsPdu EncodeSmsPdu(const std::string& centre, const std::string& phone, const BYTE* data,
                              int length, bool ucs2, bool statusReport);

// The semi-octet address digits of number in swapped pairs, "F" padding an
// odd count ("13800" gives "3108F0"); a leading "+" is left out.
AW_EXPORT std::string SwappedSemiOctets(const std::string& number);
