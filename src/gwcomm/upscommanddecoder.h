// Decoding the UPS command items into UpsCommand.
//
// Item 769 (self-test) and 770 (turn-off) buffers hold four 16-bit words in
// this machine's byte order: 0xFFFF, a duration in seconds, 0xFFFF, a
// restore time in seconds.
//   769: duration 10 a quick test, 0xFFFF a test until the battery is low,
//        0 a cancel of the running test, any other value a test of that many
//        seconds rounded up to whole minutes.
//   770: duration 0xFFFF a cancel of the turn-off; otherwise a turn-off
//        after the duration, and with a restore time above 0 back on that
//        many seconds later (rounded up to whole minutes).
// Item 770 as an integer (the crisis sequence): a turn-off after that many
// seconds, back on as soon as the mains are there; a negative value
// cancels.
// Item 769 as an integer: the duration as in the buffer.
// Item 783 (any value): the beeper switched on or off.
#pragma once

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "gwcomm/upsdriver.h"

// True and command set for a well-formed item of id 769, 770 or 783; false
// for another id, a buffer that is not 8 bytes or whose marker words are not
// 0xFFFF, or a value of another kind.
AW_EXPORT bool DecodeUpsCommand(const COvfData& item, UpsCommand& command);

// The item that asks the module for command, as DecodeUpsCommand reads it
// back; false for a command no item carries (a test or turn-off of more
// than 0xFFFE seconds).
AW_EXPORT bool EncodeUpsCommand(const UpsCommand& command, COvfData& item);
