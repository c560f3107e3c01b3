// Libraries loaded when a feature is first used (the senders' libcurl,
// libsndfile and ALSA; the service's OpenSSL, MQTT and HTTP libraries), so
// that a program whose feature stays off never maps them, nor runs their
// set-up.
#pragma once

#include <dlfcn.h>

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
