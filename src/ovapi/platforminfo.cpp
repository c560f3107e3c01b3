// The running system as the design's two version tests see it: always the
// NT family; the major version is the kernel's, but never below 6, since
// every Linux this runs on plays the part of "version 6 or later".
#include "ovapi/platforminfo.h"

#include <sys/utsname.h>

#include <cstdlib>

PlatformInfo PlatformInfo::Current() {
    PlatformInfo info;
    utsname name{};
    if (uname(&name) == 0) {
        int major = std::atoi(name.release);
        if (major > info.majorVersion) {
            info.majorVersion = major;
        }
    }
    return info;
}
