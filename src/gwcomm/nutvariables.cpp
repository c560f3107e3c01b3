// The served variables under NUT's names.
#include "gwcomm/nutvariables.h"

#include <algorithm>
#include <cmath>

#include "gwcomm/nutprotocol.h"

namespace {

constexpr NutWritable kWritable[] = {
    // The UPS turn-off delay of the shutdown settings; the dialog offers
    // 30 to 90 s, the file takes up to an hour.
    {"ups.delay.shutdown", 1, 3600},
    // The capacity below which the crisis settings shut down.
    {"battery.charge.low", 1, 100},
};

}  // namespace

std::span<const NutWritable> NutWritableVariables() {
    return kWritable;
}

const NutWritable* FindNutWritable(const std::string& name) {
    for (const NutWritable& w : kWritable) {
        if (name == w.name) {
            return &w;
        }
    }
    return nullptr;
}

std::vector<NutVariable> UpsStatusToNutVariables(const UpsStatus& s) {
    NutStatusFlags f;
    f.online = s.mainsFailed == 0;
    f.onBattery = s.mainsFailed != 0;
    f.lowBattery = s.batteryLow != 0;
    f.bypass = s.onBypass != 0;
    f.overload = s.overload != 0;
    f.calibrating = s.selfTestRunning != 0;
    // To a monitoring computer OFF means that its power is gone. While the
    // UPS counts down to its turn-off the output is still on: that is FSD,
    // the order to shut down now.
    f.forcedShutdown = s.shutdownActive != 0;
    f.off = IsOutputOff(s);
    f.alarm = s.upsFailed != 0;
    f.trim = s.buck != 0;
    f.boost = s.boost != 0;
    f.replaceBattery = s.replaceBattery != 0;
    std::vector<NutVariable> v;
    v.emplace_back("device.type", "ups");
    v.emplace_back("ups.status", FormatNutStatus(f));
    v.emplace_back("ups.beeper.status", s.beeperOn ? "enabled" : "disabled");
    if (s.nutType != nullptr) {
        v.emplace_back("ups.type", s.nutType);
    }
    if (s.measured) {
        // What the UPS does not give (or gives out of range) is left out
        // rather than served as 0: a charge of 0 reads as an empty battery
        // to whoever monitors it.
        auto number = [&v](bool known, const char* name, float value) {
            if (known) {
                v.emplace_back(name, FormatNutNumber(value, 1));
            }
        };
        number(s.inputVoltageKnown, "input.voltage", s.inputVoltage);
        number(s.inputFrequencyKnown, "input.frequency", s.inputFrequency);
        number(s.outputVoltageKnown, "output.voltage", s.outputVoltage);
        number(s.outputFrequencyKnown, "output.frequency", s.outputFrequency);
        number(s.outputLoadKnown, "ups.load", s.outputLoad);
        number(s.capacityKnown, "battery.charge", s.batteryCapacity);
        number(s.temperatureKnown, "ups.temperature", s.temperature);
        if (s.batteryVoltageKnown) {
            v.emplace_back("battery.voltage", std::to_string(s.batteryVoltage));
        }
    }
    // Whole seconds, as NUT's drivers serve it; measured or estimated alike.
    if (s.runtimeSeconds >= 0) {
        v.emplace_back("battery.runtime", std::to_string(s.runtimeSeconds));
    }
    return v;
}

bool NutCommandToUpsCommand(const std::string& name, UpsCommand& command) {
    struct Row {
        const char* name;
        UpsCommandKind kind;
    };
    static const Row rows[] = {
        {"test.battery.start.quick", UpsCommandKind::TestQuick},
        {"test.battery.start.deep", UpsCommandKind::TestUntilLow},
        {"test.battery.stop", UpsCommandKind::CancelTest},
        {"shutdown.stop", UpsCommandKind::CancelTurnOff},
        {"beeper.toggle", UpsCommandKind::BeeperToggle},
    };
    for (const Row& r : rows) {
        if (name == r.name) {
            command = UpsCommand();
            command.kind = r.kind;
            return true;
        }
    }
    return false;
}

std::vector<NutVariable> NutDeviceVariables(const NutDevice& d, std::int64_t nowMs) {
    std::vector<NutVariable> v;
    auto text = [&v](const char* name, const std::string& value) {
        if (!value.empty()) {
            v.emplace_back(name, value);
        }
    };
    auto number = [&v](const char* name, double value) {
        if (value > 0 && std::isfinite(value)) {
            v.emplace_back(name, FormatNutNumber(value, 1));
        }
    };
    auto whole = [&v](const char* name, int value) {
        if (value >= 0) {
            v.emplace_back(name, std::to_string(value));
        }
    };
    text("device.mfr", d.info.maker);
    text("ups.mfr", d.info.maker);
    text("device.model", d.info.model);
    text("ups.model", d.info.model);
    text("device.serial", d.info.serial);
    text("ups.firmware", d.info.version);
    text("driver.name", d.driver);
    number("input.voltage.nominal", d.info.ratedVoltage);
    number("input.frequency.nominal", d.info.ratedFrequency);
    number("battery.voltage.nominal", d.info.ratedBatteryVoltage);
    number("output.current.nominal", d.info.ratedCurrent);
    number("ups.power.nominal", d.info.ratedApparentPower);
    number("ups.realpower.nominal", d.info.ratedRealPower);
    whole("ups.delay.shutdown", d.delayShutdown);
    whole("ups.delay.start", d.delayStart);
    whole("battery.charge.low", d.chargeLow);
    if (d.turnOffDueMs >= 0) {
        // Whole seconds left, rounded up: 0 only once the output has gone.
        const std::int64_t left = std::max<std::int64_t>(0, d.turnOffDueMs - nowMs);
        whole("ups.timer.shutdown", static_cast<int>((left + 999) / 1000));
    }
    return v;
}

std::vector<NutVariable> MergeNutVariables(std::vector<NutVariable> status,
                                           const std::vector<NutVariable>& device) {
    for (const NutVariable& d : device) {
        const bool taken = std::any_of(status.begin(), status.end(),
                                       [&d](const NutVariable& s) { return s.first == d.first; });
        if (!taken) {
            status.push_back(d);
        }
    }
    std::stable_sort(status.begin(), status.end(),
                     [](const NutVariable& a, const NutVariable& b) { return a.first < b.first; });
    return status;
}
