// The server backend's plugin, loaded on first use.
#include "ovdb/serverlinkloader.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The plugin beside this library: the program directory of an installed
// system and the build directory alike.
std::string PluginPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&NewServerLink), &info) != 0 && info.dli_fname != nullptr) {
        std::string self = info.dli_fname;
        std::size_t slash = self.rfind('/');
        if (slash != std::string::npos) {
            return self.substr(0, slash + 1) + kServerLinkPlugin;
        }
    }
    return kServerLinkPlugin;
}

}  // namespace

std::unique_ptr<CServerLink> NewServerLink(std::string* error) {
    static std::once_flag once;
    static NewServerLinkFunction create = nullptr;
    static std::string why;
    std::call_once(once, [] {
        const std::string path = PluginPath();
        // Never unloaded: the client library keeps process-wide state.
        void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin == nullptr) {
            const char* e = dlerror();
            why = path + " cannot be loaded: " + (e != nullptr ? e : "unknown error");
            return;
        }
        create = reinterpret_cast<NewServerLinkFunction>(dlsym(plugin, kServerLinkEntry));
        if (create == nullptr) {
            why = path + " lacks " + kServerLinkEntry;
        }
    });
    CServerLink* link = create != nullptr ? create(kServerLinkVersion) : nullptr;
    if (link == nullptr && error != nullptr) {
        *error =
            create != nullptr ? std::string(kServerLinkPlugin) + " is of another version" : why;
    }
    return std::unique_ptr<CServerLink>(link);
}
