// The standard usages of the power-device class, by the collection they sit
// in.
#include "gwcomm/hidpowerusages.h"

#include <cmath>

namespace {

constexpr std::uint32_t P(std::uint16_t id) {
    return HidUsage(kHidPagePowerDevice, id);
}
constexpr std::uint32_t B(std::uint16_t id) {
    return HidUsage(kHidPageBatterySystem, id);
}

constexpr std::uint32_t kChangedStatus = P(0x03);
constexpr std::uint32_t kUps = P(0x04);
constexpr std::uint32_t kBatterySystem = P(0x10);
constexpr std::uint32_t kBattery = P(0x12);
constexpr std::uint32_t kCharger = P(0x14);
constexpr std::uint32_t kPowerConverter = P(0x16);
constexpr std::uint32_t kOutletSystem = P(0x18);
constexpr std::uint32_t kInput = P(0x1A);
constexpr std::uint32_t kOutput = P(0x1C);
constexpr std::uint32_t kFlow = P(0x1E);
constexpr std::uint32_t kOutlet = P(0x20);
constexpr std::uint32_t kSummary = P(0x24);

constexpr std::uint32_t kContainers[] = {kInput,         kOutput,         kBattery, kSummary,
                                         kBatterySystem, kPowerConverter, kFlow,    kOutlet,
                                         kOutletSystem,  kCharger,        kUps};

constexpr std::uint32_t kAny = 0;

using R = HidPowerRole;

struct Flag {
    std::uint32_t usage;
    HidPowerRole role;
};

constexpr Flag kFlags[] = {
    {B(0xD0), R::kAcPresent},
    {B(0x44), R::kCharging},
    {B(0x45), R::kDischarging},
    {B(0x42), R::kBelowCapacityLimit},
    {B(0x43), R::kRemainingTimeLimitExpired},
    {B(0x47), R::kFullyDischarged},
    {B(0x4B), R::kNeedReplacement},
    {P(0x68), R::kShutdownRequested},
    {P(0x69), R::kShutdownImminent},
    {P(0x65), R::kOverload},
    {P(0x67), R::kOverTemperature},
    {P(0x73), R::kCommunicationLost},
    {P(0x6E), R::kBoost},
    {P(0x6F), R::kBuck},
    {P(0x61), R::kGood},
    {P(0x62), R::kInternalFailure},
};

struct Row {
    std::uint32_t usage;
    std::uint32_t container;  // kAny: wherever no other row places it
    HidPowerRole role;
    int rank;
};

constexpr Row kRows[] = {
    // The battery's state, best from the power summary.
    {B(0x66), kSummary, R::kCharge, 1},
    {B(0x66), kBattery, R::kCharge, 2},
    {B(0x66), kAny, R::kCharge, 3},
    {B(0x68), kSummary, R::kRuntime, 1},
    {B(0x68), kBattery, R::kRuntime, 2},
    {B(0x68), kAny, R::kRuntime, 3},
    {B(0x67), kSummary, R::kFullChargeCapacity, 1},
    {B(0x67), kBattery, R::kFullChargeCapacity, 2},
    {B(0x67), kAny, R::kFullChargeCapacity, 3},
    {B(0x2C), kSummary, R::kCapacityMode, 1},
    {B(0x2C), kBattery, R::kCapacityMode, 2},
    {B(0x2C), kAny, R::kCapacityMode, 3},
    {B(0x29), kSummary, R::kChargeLow, 1},
    {B(0x29), kBattery, R::kChargeLow, 2},
    {B(0x29), kAny, R::kChargeLow, 3},
    // Voltages and frequencies by the flow they measure. A power summary's
    // voltage is its battery's.
    {P(0x30), kInput, R::kInputVoltage, 1},
    {P(0x30), kOutput, R::kOutputVoltage, 1},
    {P(0x30), kBattery, R::kBatteryVoltage, 1},
    {P(0x30), kSummary, R::kBatteryVoltage, 2},
    {P(0x30), kBatterySystem, R::kBatteryVoltage, 3},
    {P(0x32), kInput, R::kInputFrequency, 1},
    {P(0x32), kOutput, R::kOutputFrequency, 1},
    {P(0x35), kOutput, R::kLoad, 1},
    {P(0x35), kSummary, R::kLoad, 2},
    {P(0x35), kAny, R::kLoad, 3},
    {P(0x36), kUps, R::kTemperature, 1},
    {P(0x36), kSummary, R::kTemperature, 1},
    {P(0x36), kAny, R::kTemperature, 2},
    // Nominal values.
    {P(0x40), kInput, R::kNominalInputVoltage, 1},
    {P(0x40), kOutput, R::kNominalOutputVoltage, 1},
    {P(0x40), kBattery, R::kNominalBatteryVoltage, 1},
    {P(0x40), kSummary, R::kNominalBatteryVoltage, 2},
    {P(0x40), kBatterySystem, R::kNominalBatteryVoltage, 3},
    {P(0x42), kInput, R::kNominalFrequency, 1},
    {P(0x42), kOutput, R::kNominalFrequency, 2},
    {P(0x44), kOutput, R::kNominalRealPower, 1},
    {P(0x44), kAny, R::kNominalRealPower, 2},
    {P(0x43), kOutput, R::kNominalApparentPower, 1},
    {P(0x43), kAny, R::kNominalApparentPower, 2},
    // Controls.
    {P(0x57), kSummary, R::kDelayShutdown, 1},
    {P(0x57), kOutput, R::kDelayShutdown, 2},
    {P(0x57), kAny, R::kDelayShutdown, 3},
    {P(0x56), kSummary, R::kDelayStartup, 1},
    {P(0x56), kOutput, R::kDelayStartup, 2},
    {P(0x56), kAny, R::kDelayStartup, 3},
    {P(0x58), kBattery, R::kTest, 1},
    {P(0x58), kOutput, R::kTest, 2},
    {P(0x58), kAny, R::kTest, 3},
    {P(0x5A), kSummary, R::kBeeper, 1},
    {P(0x5A), kAny, R::kBeeper, 2},
};

struct Unit {
    std::uint32_t code;
    int exponent;  // of the role's unit in the standard's centimetre-gram-second terms
};

constexpr Unit kNoUnit{0, 0};
constexpr Unit kVolt{0x00F0D121, 7};
constexpr Unit kHertz{0xF001, 0};
constexpr Unit kWatt{0xD121, 7};
constexpr Unit kSecond{0x1001, 0};
constexpr Unit kKelvin{0x00010001, 0};
constexpr double kZeroCelsius = 273.15;
// Above this a temperature without a unit can only be in kelvins.
constexpr double kSurelyKelvins = 200;

Unit UnitOf(HidPowerRole role) {
    switch (role) {
        case R::kInputVoltage:
        case R::kOutputVoltage:
        case R::kBatteryVoltage:
        case R::kNominalInputVoltage:
        case R::kNominalOutputVoltage:
        case R::kNominalBatteryVoltage:
            return kVolt;
        case R::kInputFrequency:
        case R::kOutputFrequency:
        case R::kNominalFrequency:
            return kHertz;
        case R::kNominalRealPower:
        case R::kNominalApparentPower:
            return kWatt;
        case R::kRuntime:
        case R::kDelayShutdown:
        case R::kDelayStartup:
            return kSecond;
        case R::kTemperature:
            return kKelvin;
        default:
            return kNoUnit;
    }
}

// The factor from the field's declared terms to the role's unit.
double Factor(HidPowerRole role, const HidField& f) {
    const Unit unit = UnitOf(role);
    if (unit.code != 0 && f.unit == unit.code) {
        return std::pow(10.0, f.unitExponent - unit.exponent);
    }
    // No unit, or one the role does not take: the exponent alone.
    return std::pow(10.0, f.unitExponent);
}

}  // namespace

const char* HidPowerRoleName(HidPowerRole role) {
    static constexpr const char* kNames[] = {
        "none",
        "ACPresent",
        "Charging",
        "Discharging",
        "BelowRemainingCapacityLimit",
        "RemainingTimeLimitExpired",
        "FullyDischarged",
        "NeedReplacement",
        "ShutdownRequested",
        "ShutdownImminent",
        "Overload",
        "OverTemperature",
        "CommunicationLost",
        "Boost",
        "Buck",
        "Good",
        "InternalFailure",
        "RemainingCapacity",
        "RunTimeToEmpty",
        "Input.Voltage",
        "Input.Frequency",
        "Output.Voltage",
        "Output.Frequency",
        "PercentLoad",
        "Battery.Voltage",
        "Temperature",
        "FullChargeCapacity",
        "CapacityMode",
        "RemainingCapacityLimit",
        "Input.ConfigVoltage",
        "Output.ConfigVoltage",
        "Battery.ConfigVoltage",
        "ConfigFrequency",
        "ConfigActivePower",
        "ConfigApparentPower",
        "DelayBeforeShutdown",
        "DelayBeforeStartup",
        "Test",
        "AudibleAlarmControl",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(R::kCount));
    const auto i = static_cast<std::size_t>(role);
    return i < static_cast<std::size_t>(R::kCount) ? kNames[i] : "?";
}

std::uint32_t HidPowerContainer(const HidField& field) {
    for (auto it = field.collections.rbegin(); it != field.collections.rend(); ++it) {
        for (std::uint32_t c : kContainers) {
            if (*it == c) {
                return c;
            }
        }
    }
    return 0;
}

HidPowerRole HidPowerRoleOf(const HidField& field, int* rank) {
    int none = 0;
    int& r = rank != nullptr ? *rank : none;
    r = 0;
    if (field.array) {
        return R::kNone;
    }
    for (std::uint32_t c : field.collections) {
        if (c == kChangedStatus) {
            return R::kNone;
        }
    }
    const std::uint32_t container = HidPowerContainer(field);
    for (const Flag& f : kFlags) {
        if (f.usage == field.usage) {
            r = container == kSummary ? 1 : container == kBattery ? 2 : 3;
            return f.role;
        }
    }
    const Row* any = nullptr;
    for (const Row& row : kRows) {
        if (row.usage != field.usage) {
            continue;
        }
        if (row.container == container) {
            r = row.rank;
            return row.role;
        }
        if (row.container == kAny) {
            any = &row;
        }
    }
    if (any != nullptr) {
        r = any->rank;
        return any->role;
    }
    return R::kNone;
}

bool HidPowerIsFlag(HidPowerRole role) {
    return role >= R::kAcPresent && role <= R::kInternalFailure;
}

bool HidPowerIsStatic(HidPowerRole role) {
    return role >= R::kFullChargeCapacity && role <= R::kNominalApparentPower;
}

double HidPowerScaled(HidPowerRole role, const HidField& field, double physical) {
    double value = physical * Factor(role, field);
    if (role == R::kTemperature &&
        (field.unit == kKelvin.code || (field.unit == 0 && value > kSurelyKelvins))) {
        value -= kZeroCelsius;
    }
    return value;
}

double HidPowerUnscaled(HidPowerRole role, const HidField& field, double value) {
    if (role == R::kTemperature && field.unit == kKelvin.code) {
        value += kZeroCelsius;
    }
    return value / Factor(role, field);
}
