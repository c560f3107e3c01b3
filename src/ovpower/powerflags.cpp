// The exit-flag table of the power-off tool.
#include "ovpower/powerflags.h"

#include <cstdlib>

PowerFamily PowerFamilyOf(int platformId, int majorVersion) {
    constexpr int kNtPlatform = 2;
    if (platformId == kNtPlatform && majorVersion > 4) {
        return PowerFamily::kNt5;
    }
    if ((platformId == kNtPlatform && majorVersion == 4) || majorVersion == 3) {
        return PowerFamily::kNt34;
    }
    return PowerFamily::kWin9x;
}

UINT PowerExitFlags(PowerFamily family, int mode) {
    UINT base = kExitShutdown;
    if (family != PowerFamily::kNt34) {
        base |= kExitPowerOff;
    }
    switch (mode) {
        case 1:
            return base | kExitForceIfHung;
        case 2:
            return base | kExitForce;
        default:
            return base;
    }
}

int PowerModeFromArgs(int argc, const char* const* argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        return 0;
    }
    return std::atoi(argv[1]);
}
