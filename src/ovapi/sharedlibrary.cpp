// Loading a library on first use.
#include "ovapi/sharedlibrary.h"

void* OpenSharedLibrary(const char* soname, std::string* why) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* e = dlerror();
        *why = std::string(soname) + " cannot be loaded: " + (e != nullptr ? e : "unknown error");
    }
    return library;
}
