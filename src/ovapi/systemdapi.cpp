// Loading libsystemd on first use.
#include "ovapi/systemdapi.h"

#include "ovapi/sharedlibrary.h"

namespace {

// The library's soname, stable since 2014.
constexpr const char* kSystemdLibrary = "libsystemd.so.0";

}  // namespace

const SystemdApi* LoadSystemd(std::string* why) {
    return LoadedOnce<SystemdApi>(
        [](SystemdApi& api, std::string& failure) {
            void* library = OpenSharedLibrary(kSystemdLibrary, &failure);
            if (library == nullptr) {
                return false;
            }
            bool ok = ResolveEntry(library, "sd_get_sessions", api.getSessions) &&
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
            return ok;
        },
        why);
}
