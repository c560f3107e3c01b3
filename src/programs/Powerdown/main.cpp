// Powerdown: ends the session and turns the computer off. The service starts
// it as the last step of a shutdown sequence with the mode 2. The request
// goes to the power backend (logind, or what AMPWARDEN_POWER_BACKEND names);
// a refused request is reported and ends the program with status 1. Any word
// it does not know is refused before anything is asked.
#include <clocale>
#include <cstdio>

#include "ovapi/platforminfo.h"
#include "ovapi/programoptions.h"
#include "ovapi/watch.h"
#include "ovpower/powerbackend.h"
#include "ovpower/powerflags.h"

namespace {

const char* const kUsage =
    "usage: Powerdown [MODE]\n"
    "Ends the session and turns this computer off, through logind (or the power\n"
    "backend that AMPWARDEN_POWER_BACKEND names: \"record:FILE\" only writes the\n"
    "request to FILE, \"refuse\" refuses it). The Ampwarden monitoring service runs\n"
    "it as the last step of a shutdown sequence, with the mode 2.\n"
    "MODE is exactly one of:\n"
    "  0  a plain shutdown: applications may still ask to save (the default)\n"
    "  1  applications that do not answer are forced to close\n"
    "  2  all applications are forced to close without asking\n"
    "  --help, -h  print this help;  --version  print the version\n"
    "Any other word is refused, and nothing is powered off.\n"
    "Exit status: 0 the request was accepted; 1 it was refused; 2 a word it does\n"
    "not know.\n";

}  // namespace

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    int mode = 0;
    CProgramOptions options("Powerdown", kUsage);
    options.Operands(
        1, [&mode](const std::string& word) { return PowerModeFromWord(word.c_str(), mode); });
    if (std::optional<int> status = options.Parse(argc, argv)) {
        return *status;
    }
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
    WatchLine("Powerdown.exe", kWatchError, "ExitWindowsEx ERROR (mode %d, flags %u)\n", mode,
              request.flags);
    return 1;
}
