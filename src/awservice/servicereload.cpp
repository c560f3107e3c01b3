// Asking the running service to read its settings again.
#include "awservice/servicereload.h"

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>

#include "awservice/configcheck.h"
#include "contracts/channels.h"
#include "ovapi/programoptions.h"
#include "ovapi/runmarker.h"

int RequestServiceReload(std::FILE* out, const std::string& settingsFile) {
    bool refused = false;
    for (const CheckFinding& f : CheckSettingsFile(settingsFile)) {
        std::fprintf(out, "%s\n", FindingLine(f).c_str());
        refused = refused || f.refused;
    }
    if (refused) {
        std::fprintf(out,
                     "%s: reload refused: a value above is not one the service takes; the "
                     "service goes on with the settings it has\n",
                     settingsFile.c_str());
        return kExitFailure;
    }
    if (!CRunMarker::Exists(kServiceMarker)) {
        std::fprintf(out, "%s is not running: nothing to reload\n", kServiceName);
        return kExitNotRunning;
    }
    // The holder's pid lies beside its lock; the lock test above says the
    // file is the running holder's.
    std::string pidFile = CRunMarker::PathFor(kServiceMarker);
    pidFile.replace(pidFile.size() - 5, 5, ".pid");
    long pid = 0;
    std::ifstream(pidFile) >> pid;
    if (pid <= 1 || kill(static_cast<pid_t>(pid), SIGHUP) != 0) {
        std::fprintf(out, "%s could not be asked to reload\n", kServiceName);
        return kExitFailure;
    }
    std::fprintf(out, "%s (process %ld) reads its settings again\n", kServiceName, pid);
    std::fflush(out);
    return kExitOk;
}
