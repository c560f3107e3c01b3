// The power-off tool's choices as pure functions: which operating-system
// family the version facts describe, the exit flags for a mode on that
// family, and the mode named on the command line. The families are those of
// the original design; Linux answers as the NT family at version 6 or later.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Bits of the exit request.
inline constexpr UINT kExitShutdown = 1;
inline constexpr UINT kExitForce = 4;
inline constexpr UINT kExitPowerOff = 8;
inline constexpr UINT kExitForceIfHung = 16;

enum class PowerFamily {
    kWin9x,  // a platform other than NT, major version other than 3
    kNt34,   // NT at major version 3 or 4, or any platform at major version 3
    kNt5,    // NT at major version 5 or later
};

// The family for a platform id (2 = NT) and a major version.
AW_EXPORT PowerFamily PowerFamilyOf(int platformId, int majorVersion);

// The exit flags for mode on family: mode 1 forces applications that do not
// answer, mode 2 forces all of them, any other mode is a plain shutdown.
// NT 3/4 has no power-off bit.
AW_EXPORT UINT PowerExitFlags(PowerFamily family, int mode);

// Whether flags ask to override applications (and inhibitors).
inline bool PowerFlagsForce(UINT flags) {
    return (flags & (kExitForce | kExitForceIfHung)) != 0;
}

// The mode named by a word of the power-off tool's command line: exactly
// "0", "1" or "2". false for any other word ("x", "2abc", " 2", "-1", "02"):
// a tool that powers the computer off does so only for the words it
// documents.
AW_EXPORT bool PowerModeFromWord(const char* word, int& mode);
