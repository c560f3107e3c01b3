// Which receiver numbers may reach a modem. Numbers come from people and are
// written into modem commands ("ATDT<number>", the PDU's address), so only
// what a telephone keypad can dial passes: a modem command, a dial modifier
// (";", "W", "@", "!") or a line break in a number would be obeyed by the
// modem.
#pragma once

#include "contracts/export.h"

// The most digits a GSM address holds.
inline constexpr int kMaxPhoneDigits = 20;

// A receiver's number: one to kMaxPhoneDigits of "0"-"9", "*", "#", with an
// optional "+" first.
AW_EXPORT bool IsPhoneNumber(const char* number);

// A pager dial string: a number as above, then any run of "," (the dial
// pause) and further digits, "*" and "#" keyed after it (the pager code).
// At most 80 characters.
AW_EXPORT bool IsPagerDialString(const char* dial);
