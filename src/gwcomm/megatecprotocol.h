// The Megatec UPS protocol as pure functions: parsing the "Q1" status reply
// and the "F" rating reply, forming the command strings, and estimating the
// battery capacity, which the protocol does not report. Nothing here does
// I/O, so the parsers can be fuzzed and tested on their own.
//
// Q1 reply:  "(MMM.M NNN.N PPP.P QQQ RR.R S.SS TT.T b7b6b5b4b3b2b1b0\r"
//   input voltage, input fault voltage, output voltage (V), output load
//   (percent), input frequency (Hz), battery voltage (V, per cell "S.SS" or
//   for the string "SS.S"), temperature (degrees C, "--.-" when unknown),
//   status bits: b7 utility failed, b6 battery low, b5 bypass (on-line UPS)
//   or boost / buck (line-interactive or standby UPS), b4 UPS failed, b3 UPS
//   type (1 line-interactive or standby, 0 on-line), b2 test in progress, b1
//   shutdown active, b0 beeper on.
// F reply:   "#MMM.M QQQ SS.SS RR.R\r": rated voltage (V), current (A),
//   battery voltage (V) and frequency (Hz).
#pragma once

#include <cstddef>
#include <string>

#include "contracts/export.h"
#include "gwcomm/upsdriver.h"

// The number fields of a Q1 reply, as bits of MegatecQ1::badFields.
enum MegatecQ1Field : unsigned {
    kQ1InputVoltage = 1u << 0,
    kQ1InputFaultVoltage = 1u << 1,
    kQ1OutputVoltage = 1u << 2,
    kQ1Load = 1u << 3,
    kQ1InputFrequency = 1u << 4,
    kQ1BatteryVoltage = 1u << 5,
    kQ1Temperature = 1u << 6,
};
inline constexpr unsigned kQ1FieldCount = 7;

// One Q1 reply, as the UPS sent it.
struct MegatecQ1 {
    float inputVoltage = 0;
    float inputFaultVoltage = 0;
    float outputVoltage = 0;
    int load = 0;  // percent
    float inputFrequency = 0;
    float batteryVoltage = 0;
    bool temperatureKnown = false;
    float temperature = 0;
    unsigned bits = 0;  // b7 .. b0 as one byte
    // The fields that hold no number of their range: each is unknown (its
    // value 0), the others and the status bits stand.
    unsigned badFields = 0;
};

// "input voltage", "battery voltage" ... for one MegatecQ1Field bit.
AW_EXPORT const char* MegatecQ1FieldName(unsigned field);

struct MegatecRating {
    float voltage = 0;
    float current = 0;
    float batteryVoltage = 0;
    float frequency = 0;
};

// Parses one reply of length bytes (the final '\r' may be included or not).
// True when the reply has the form above: '(', eight fields apart by single
// blanks, printable, the last one eight status bits, 128 bytes at most. A number field that is
// no number or lies outside its plausible range (voltages 0-500 V, load
// 0-200 % as a whole number, frequency 0-99.9 Hz, battery 0-300 V,
// temperature -40-150 C) is one of badFields: one impossible number does not
// hide what the status bits say. False otherwise, out untouched.
AW_EXPORT bool ParseMegatecQ1(const char* reply, std::size_t length, MegatecQ1& out);
AW_EXPORT bool ParseMegatecRating(const char* reply, std::size_t length, MegatecRating& out);

// Battery capacity in percent estimated from the battery voltage, for a
// lead-acid battery at rest: 0 % at 1.75 V per cell (where a UPS cuts off),
// 100 % at 2.25 V per cell (float charge), linear between, clamped to
// 0-100. `fullVoltage` (the BatVoltMax setting) replaces the 100 % point
// when above zero, and the 0 % point scales with it. `ratedVoltage` is the
// battery's nominal voltage (2 V per cell); a per-cell reading (below 3 V)
// is scaled up to the string by it. Returns -1 when neither rating is known,
// or when a per-cell reading cannot be scaled to a string's full voltage
// (no estimate is better than a wrong one).
AW_EXPORT float EstimateBatteryCapacity(float batteryVoltage, float ratedVoltage,
                                        float fullVoltage);

// The battery voltage of the whole string: a per-cell reading (below 3 V) is
// multiplied by the cell count of ratedVoltage; otherwise as read.
AW_EXPORT float BatteryStringVoltage(float batteryVoltage, float ratedVoltage);

// Fills the snapshot from a Q1 reply and the ratings (zero where unknown);
// a bad field, and what is reckoned from it, is not known in the snapshot.
// The output frequency is the input frequency while the mains are there and
// the rated frequency on battery (the protocol does not report it). Bit 5
// is read by the type bit: bypass on an on-line UPS; on the others boost
// when the input is below the output voltage, else buck.
AW_EXPORT void MegatecToStatus(const MegatecQ1& q1, const MegatecRating& rating, float batVoltMax,
                               UpsStatus& status);

// The Megatec delay field for a turn-off after `seconds`: ".2" to ".9"
// (tenths of a minute) or "01" to "10" (minutes), the shortest value that is
// not shorter than asked (0 s gives ".2", 61 s gives "02"). Empty when the
// delay is above ten minutes or negative.
AW_EXPORT std::string MegatecDelayField(int seconds);

// The command string (with its final '\r') for a command, or empty when the
// protocol cannot express it:
//   TestQuick "T", TestUntilLow "TL", TestMinutes "T<nn>" (1-99 min),
//   CancelTest "CT", TurnOff "S<n>", TurnOffRestore "S<n>R<mmmm>"
//   (1-9999 min; 0, back as soon as the mains are there, gives
//   kMegatecPromptRestoreMinutes, since "R0000" would keep the UPS off for
//   good), CancelTurnOff "C", BeeperToggle "Q".
AW_EXPORT std::string MegatecCommand(const UpsCommand& command);

// The restore time, in minutes, sent for a turn-off that asks the UPS back as
// soon as the mains are there.
inline constexpr int kMegatecPromptRestoreMinutes = 3;
