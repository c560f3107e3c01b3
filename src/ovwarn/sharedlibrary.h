// The libraries a sender loads when it is first used (libcurl, libsndfile,
// ALSA), so that a program whose senders stay idle never maps them.
#pragma once

#include <dlfcn.h>

#include <string>

// The library of that soname, or nullptr with *why saying what the loader
// said.
void* OpenSharedLibrary(const char* soname, std::string* why);

// Sets out to the library's entry point of that name; false when it has
// none.
template <typename F>
bool ResolveEntry(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}
