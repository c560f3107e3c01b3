// Libraries loaded when a feature is first used (the senders' libcurl,
// libsndfile and ALSA; the service's OpenSSL, MQTT and HTTP libraries), so
// that a program whose feature stays off never maps them, nor runs their
// set-up.
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "contracts/export.h"

// The library of that soname, or nullptr with *why saying what the loader
// said.
AW_EXPORT void* OpenSharedLibrary(const char* soname, std::string* why);

// Sets out to the library's entry point of that name; false when it has
// none.
template <typename F>
bool ResolveEntry(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// The entry points Api of libraries loaded on first use: load fills the
// table once, in the first caller's thread, and returns false with the
// reason when it cannot; the table is kept for the process's life (a
// library's global set-up must not run twice). nullptr, with *why set to
// that reason, when it could not be filled.
template <typename Api, typename Load>
const Api* LoadedOnce(Load load, std::string* why) {
    static std::once_flag once;
    static Api api{};
    static bool ok = false;
    static std::string failure;
    std::call_once(once, [&load] { ok = load(api, failure); });
    if (!ok && why != nullptr) {
        *why = failure;
    }
    return ok ? &api : nullptr;
}
