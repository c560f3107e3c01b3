// The exit-flag table of the power-off tool.
#include "ovpower/powerflags.h"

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

bool PowerModeFromWord(const char* word, int& mode) {
    if (word == nullptr || word[0] < '0' || word[0] > '2' || word[1] != '\0') {
        return false;
    }
    mode = word[0] - '0';
    return true;
}
