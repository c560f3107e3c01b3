// The descriptions of the served variables and instant commands.
#include "gwcomm/nutdescriptions.h"

namespace {

struct Description {
    std::string_view name;
    const char* text;
};

constexpr Description kVariables[] = {
    {"battery.charge", "Charge left in the battery (percent)"},
    {"battery.charge.low", "Charge below which the battery counts as low (percent)"},
    {"battery.runtime", "Time the battery lasts at the present load (seconds)"},
    {"battery.voltage", "Voltage of the battery (V)"},
    {"battery.voltage.nominal", "Rated voltage of the battery (V)"},
    {"device.mfr", "Maker of the device"},
    {"device.model", "Model of the device"},
    {"device.serial", "Serial number of the device"},
    {"device.type", "Kind of device (ups)"},
    {"driver.name", "Link through which the UPS is read"},
    {"input.frequency", "Frequency of the mains at the input (Hz)"},
    {"input.frequency.nominal", "Rated frequency of the input (Hz)"},
    {"input.voltage", "Voltage of the mains at the input (V)"},
    {"input.voltage.nominal", "Rated voltage of the input (V)"},
    {"output.current.nominal", "Rated current of the output (A)"},
    {"output.frequency", "Frequency at the output (Hz)"},
    {"output.voltage", "Voltage at the output (V)"},
    {"ups.beeper.status", "Whether the UPS sounds its alarms (enabled, disabled)"},
    {"ups.delay.shutdown",
     "Time the UPS waits after a turn-off command before its output goes "
     "(seconds)"},
    {"ups.delay.start",
     "Time the UPS waits after the mains return before its output comes back "
     "(seconds)"},
    {"ups.firmware", "Firmware version of the UPS"},
    {"ups.load", "Load on the output (percent of the rated power)"},
    {"ups.mfr", "Maker of the UPS"},
    {"ups.model", "Model of the UPS"},
    {"ups.power.nominal", "Rated apparent power of the UPS (VA)"},
    {"ups.realpower.nominal", "Rated real power of the UPS (W)"},
    {"ups.status", "State of the UPS, as a list of words (OL, OB, LB, ...)"},
    {"ups.temperature", "Temperature inside the UPS (degrees C)"},
    {"ups.timer.shutdown", "Time left until the output turns off, during a turn-off (seconds)"},
    {"ups.type", "Kind of UPS (online, line-interactive, standby)"},
};

constexpr Description kCommands[] = {
    {"beeper.toggle", "Switch the UPS's alarm sound on or off"},
    {"shutdown.stop", "Cancel a turn-off that is under way"},
    {"test.battery.start.deep", "Run a battery test until the battery is low"},
    {"test.battery.start.quick", "Run a short battery test"},
    {"test.battery.stop", "Stop a battery test that is running"},
};

template <std::size_t N>
const char* Find(const Description (&table)[N], std::string_view name) {
    for (const Description& d : table) {
        if (d.name == name) {
            return d.text;
        }
    }
    return nullptr;
}

}  // namespace

const char* NutVariableDescription(std::string_view name) {
    return Find(kVariables, name);
}

const char* NutCommandDescription(std::string_view name) {
    return Find(kCommands, name);
}
