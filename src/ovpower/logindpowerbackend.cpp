// Power-off and hibernation through logind. The "...WithFlags" methods let
// us choose per request whether blocking inhibitors apply to root: a plain
// shutdown lets them hold it (the way applications could still refuse), a
// forced one passes them. Delay inhibitors are honoured by logind in both
// cases, which gives programs their short chance to save. On a logind
// without those methods the plain PowerOff/Hibernate call is used; for root
// it already passes blocking inhibitors.
#include "ovpower/logindpowerbackend.h"

#include <cstdint>
#include <string>

#include "ovapi/systemdapi.h"
#include "ovapi/watch.h"
#include "ovpower/powerflags.h"

namespace {

constexpr const char* kModule = "OvPower.dll";
constexpr const char* kDestination = "org.freedesktop.login1";
constexpr const char* kObjectPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
// logind's flag for the "...WithFlags" methods: hold root to blocking
// inhibitors as well.
constexpr std::uint64_t kRootCheckInhibitors = 1;

}  // namespace

int CLogindPowerBackend::Request(const PowerRequest& request) {
    bool hibernate = request.action == PowerAction::kHibernate;
    bool force = PowerFlagsForce(request.flags);
    std::string why;
    const SystemdApi* systemd = LoadSystemd(&why);
    if (systemd == nullptr) {
        WatchLine(kModule, kWatchError, "cannot reach logind for the power request: %s\n",
                  why.c_str());
        return 0;
    }
    sd_bus* bus = nullptr;
    int r = systemd->busOpenSystem(&bus);
    if (r < 0) {
        WatchLine(kModule, kWatchError,
                  "cannot reach the system bus for the power request: error %d\n", -r);
        return 0;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    std::uint64_t flags = force ? 0 : kRootCheckInhibitors;
    r = systemd->busCallMethod(bus, kDestination, kObjectPath, kInterface,
                               hibernate ? "HibernateWithFlags" : "PowerOffWithFlags", &error,
                               nullptr, "t", flags);
    if (r < 0 && systemd->busErrorHasName(&error, SD_BUS_ERROR_UNKNOWN_METHOD)) {
        systemd->busErrorFree(&error);
        error = sd_bus_error{};
        int interactive = 0;
        r = systemd->busCallMethod(bus, kDestination, kObjectPath, kInterface,
                                   hibernate ? "Hibernate" : "PowerOff", &error, nullptr, "b",
                                   interactive);
    }
    if (r < 0) {
        WatchLine(kModule, kWatchError, "logind refused the %s request: %s: %s\n",
                  hibernate ? "hibernate" : "power-off",
                  error.name != nullptr ? error.name : "error",
                  error.message != nullptr ? error.message : "");
    }
    systemd->busErrorFree(&error);
    systemd->busFlushCloseUnref(bus);
    return r >= 0 ? 1 : 0;
}
