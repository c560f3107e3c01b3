// What the users are told of each power request of the shutdown sequence:
// which try it was, what was asked, whether the system accepted it, and when
// the next try comes. It travels as item kItemPowerAttempt, an 8-byte buffer
// of four 16-bit words in this machine's byte order (as the UPS command
// buffers): the try (from 1), the action (0 power-off, 1 hibernation), the
// answer (1 accepted, 0 refused), the seconds until the next try (0: none
// follows).
#pragma once

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "contracts/poweraction.h"

struct PowerAttempt {
    int attempt = 1;
    PowerAction action = PowerAction::kPowerOff;
    bool accepted = false;
    int nextTrySeconds = 0;

    bool operator==(const PowerAttempt&) const = default;
};

// The item for an attempt (numbers beyond a word are clamped to 0 ... 65535).
AW_EXPORT COvfData PowerAttemptItem(const PowerAttempt& attempt);
// The attempt an item carries; false for another id, kind or size, or an
// unknown action or answer.
AW_EXPORT bool ReadPowerAttempt(const COvfData& item, PowerAttempt& attempt);
