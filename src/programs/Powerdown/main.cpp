// Powerdown: ends the session and turns the computer off. The service starts
// it as the last step of a shutdown sequence with the mode 2. The request
// goes to the power backend (logind, or what AMPWARDEN_POWER_BACKEND names);
// a refused request is reported and ends the program with status 1.
#include <clocale>
#include <cstdio>

#include "ovapi/platforminfo.h"
#include "ovapi/watch.h"
#include "ovpower/powerbackend.h"
#include "ovpower/powerflags.h"

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    int mode = PowerModeFromArgs(argc, argv);
    PlatformInfo platform = PlatformInfo::Current();
    PowerFamily family = PowerFamilyOf(platform.platformId, platform.majorVersion);
    PowerRequest request;
    request.action = PowerAction::kPowerOff;
    request.mode = mode;
    request.flags = PowerExitFlags(family, mode);
    if (COvPowerBackend::Create()->Request(request) == 1) {
        return 0;
    }
    // There is no desktop to show a message box on: the error goes to
    // standard error (the journal) and the watch log.
    std::fputs("ExitWindowsEx ERROR\n", stderr);
    InitWatch("Powerdown.exe", kWatchError);
    Watch("ExitWindowsEx ERROR (mode %d, flags %u)\n", mode, request.flags);
    return 1;
}
