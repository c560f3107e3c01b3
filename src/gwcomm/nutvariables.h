// What the network UPS server serves, under NUT's names: the variables of a
// status reading, those of the device itself (maker, model, ratings, the
// delays the settings give it, a turn-off's timer), which of them a client
// may change with SET, and the UPS command of each instant command name.
// Pure functions, so that they are tested without a socket.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/nutsnapshot.h"
#include "gwcomm/upsdriver.h"

// What the server says of the UPS beside its readings; the UPS module fills
// it from its driver and the settings. -1 (or empty) where not known.
struct NutDevice {
    UpsInfo info;
    std::string driver;      // driver.name: the link the UPS is read through
    int delayShutdown = -1;  // ups.delay.shutdown, s (POWER iscloseupstime)
    int delayStart = -1;     // ups.delay.start, s
    int chargeLow = -1;      // battery.charge.low, percent (CRISIS isbattempper, else the UPS's)
    // When a turn-off that the UPS was told takes the output (MonotonicMs);
    // ups.timer.shutdown counts down to it. -1: none under way.
    std::int64_t turnOffDueMs = -1;
};

// A variable that SET may change (when the device has a value for it), and
// the whole numbers it takes.
struct NutWritable {
    const char* name;
    int low;
    int high;
};
AW_EXPORT std::span<const NutWritable> NutWritableVariables();
// The row of a writable variable, or nullptr.
AW_EXPORT const NutWritable* FindNutWritable(const std::string& name);

// The protocol's variables for a status reading (ups.status and the
// measurements, when the UPS gives them). A turn-off under way serves FSD
// until the output has really gone off, and only then OFF.
AW_EXPORT std::vector<NutVariable> UpsStatusToNutVariables(const UpsStatus& status);
// The device's variables at nowMs (MonotonicMs).
AW_EXPORT std::vector<NutVariable> NutDeviceVariables(const NutDevice& device, std::int64_t nowMs);
// Both, in the order NUT's server lists them (by name); a status variable
// of the same name wins.
AW_EXPORT std::vector<NutVariable> MergeNutVariables(std::vector<NutVariable> status,
                                                     const std::vector<NutVariable>& device);

// The UPS command for an instant command name; false for a name this system
// does not offer.
AW_EXPORT bool NutCommandToUpsCommand(const std::string& name, UpsCommand& command);
