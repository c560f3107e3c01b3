// What the fields of a USB power device mean to the UPS module: the standard
// usages of the power-device (0x84) and battery-system (0x85) pages, each
// taken as one reading (a status flag, a measurement, a nominal value or a
// control) by the collection it sits in (the input, output or battery
// collection, the power summary). Where several fields give one reading the
// rank says which counts: the power summary's, then the battery's, then the
// rest. Values are brought to the unit the module works in (volts, hertz,
// watts, seconds, degrees Celsius, percent) from the unit and exponent the
// field declares.
#pragma once

#include <cstdint>

#include "contracts/export.h"
#include "gwcomm/hidreportdescriptor.h"

enum class HidPowerRole : BYTE {
    kNone,
    // Status flags, 1 while the condition holds.
    kAcPresent,
    kCharging,
    kDischarging,
    kBelowCapacityLimit,
    kRemainingTimeLimitExpired,
    kFullyDischarged,
    kNeedReplacement,
    kShutdownRequested,
    kShutdownImminent,
    kOverload,
    kOverTemperature,
    kCommunicationLost,
    kBoost,
    kBuck,
    kGood,
    kInternalFailure,
    // Measurements.
    kCharge,           // RemainingCapacity, percent or capacity units
    kRuntime,          // RunTimeToEmpty, seconds
    kInputVoltage,     // V
    kInputFrequency,   // Hz
    kOutputVoltage,    // V
    kOutputFrequency,  // Hz
    kLoad,             // percent
    kBatteryVoltage,   // V
    kTemperature,      // degrees Celsius
    // What the UPS is and how it is set; read when the link opens.
    kFullChargeCapacity,  // capacity units
    kCapacityMode,        // 0 mAh, 1 mWh, 2 percent, 3 boolean
    kChargeLow,           // RemainingCapacityLimit, percent
    kNominalInputVoltage,
    kNominalOutputVoltage,
    kNominalBatteryVoltage,
    kNominalFrequency,
    kNominalRealPower,      // W
    kNominalApparentPower,  // VA
    // Controls, read and written.
    kDelayShutdown,  // s; -1 none pending
    kDelayStartup,   // s; -1 none pending
    kTest,           // write 1 quick, 2 deep, 3 abort; read 1-6 (5 running)
    kBeeper,         // 1 disabled, 2 enabled, 3 muted
    kCount,
};

// Short name for log lines ("RunTimeToEmpty" ...).
AW_EXPORT const char* HidPowerRoleName(HidPowerRole role);

// The reading of a field and its rank (1 best), or kNone. Fields of the
// changed-status collection (which only says what changed) mean nothing.
AW_EXPORT HidPowerRole HidPowerRoleOf(const HidField& field, int* rank = nullptr);
// The collection that gives a field its meaning: the innermost input,
// output, battery, power summary, battery system, power converter, flow,
// outlet, charger or UPS collection around it, or 0.
AW_EXPORT std::uint32_t HidPowerContainer(const HidField& field);

// Whether the role is a status flag; a measurement read on every poll; a
// value read once when the link opens; a control.
AW_EXPORT bool HidPowerIsFlag(HidPowerRole role);
AW_EXPORT bool HidPowerIsStatic(HidPowerRole role);

// A physical value of the field (HidPhysical) in the role's unit, and back.
AW_EXPORT double HidPowerScaled(HidPowerRole role, const HidField& field, double physical);
AW_EXPORT double HidPowerUnscaled(HidPowerRole role, const HidField& field, double value);
