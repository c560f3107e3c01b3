// Loading libsystemd on first use.
#include "ovapi/systemdapi.h"

#include <mutex>

#include "ovapi/sharedlibrary.h"

namespace {

// The library's soname, stable since 2014.
constexpr const char* kSystemdLibrary = "libsystemd.so.0";

}  // namespace

const SystemdApi* LoadSystemd(std::string* why) {
    static std::once_flag once;
    static SystemdApi api{};
    static bool ok = false;
    static std::string failure;
    std::call_once(once, [] {
        void* library = OpenSharedLibrary(kSystemdLibrary, &failure);
        if (library == nullptr) {
            return;
        }
        ok = ResolveEntry(library, "sd_get_sessions", api.getSessions) &&
             ResolveEntry(library, "sd_session_is_active", api.sessionIsActive) &&
             ResolveEntry(library, "sd_session_get_type", api.sessionGetType) &&
             ResolveEntry(library, "sd_session_get_class", api.sessionGetClass) &&
             ResolveEntry(library, "sd_session_get_uid", api.sessionGetUid) &&
             ResolveEntry(library, "sd_session_get_display", api.sessionGetDisplay) &&
             ResolveEntry(library, "sd_pid_get_session", api.pidGetSession) &&
             ResolveEntry(library, "sd_bus_open_system", api.busOpenSystem) &&
             ResolveEntry(library, "sd_bus_call_method", api.busCallMethod) &&
             ResolveEntry(library, "sd_bus_error_has_name", api.busErrorHasName) &&
             ResolveEntry(library, "sd_bus_error_free", api.busErrorFree) &&
             ResolveEntry(library, "sd_bus_flush_close_unref", api.busFlushCloseUnref);
        if (!ok) {
            failure = std::string(kSystemdLibrary) + " lacks a session or bus entry point";
        }
    });
    if (!ok && why != nullptr) {
        *why = failure;
    }
    return ok ? &api : nullptr;
}
