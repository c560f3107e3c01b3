// Port number -> device mapping and the list of present ports.
#include "ovcomm/serialports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"

namespace {

// The [PORTS] table holds one key per mapped port, so it has no rows in the
// settings table; its section and key pattern live here alone.
constexpr const char* kPortsSection = "PORTS";
constexpr const char* kPortKeyFormat = "COM%d";
constexpr int kHighestPort = 255;

// Whether sysfs knows the character device: 1 a tty that is present, 0 not a
// tty or a serial slot without hardware, -1 sysfs does not describe it.
int SysfsTty(const struct stat& st) {
    const std::string dir = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                            std::to_string(minor(st.st_rdev));
    char target[512];
    const ssize_t n = readlink((dir + "/subsystem").c_str(), target, sizeof target - 1);
    if (n < 0) {
        return -1;
    }
    target[n] = '\0';
    const std::string subsystem(target);
    if (subsystem.size() < 4 || subsystem.compare(subsystem.size() - 4, 4, "/tty") != 0) {
        return 0;
    }
    // Serial-core ports expose their UART type; 0 is a slot with no UART.
    std::ifstream type(dir + "/type");
    int uart = -1;
    if (type >> uart && uart == 0) {
        return 0;
    }
    return 1;
}

bool IsPresentTty(const std::string& path) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    const int known = SysfsTty(st);
    if (known >= 0) {
        return known == 1;
    }
    // Not in sysfs (pseudo-terminals): open without becoming its controlling
    // terminal and without waiting for a carrier, and ask.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool tty = isatty(fd) == 1;
    close(fd);
    return tty;
}

}  // namespace

std::string SerialPortDevice(int port) {
    if (port < 1) {
        return {};
    }
    char key[32];
    std::snprintf(key, sizeof key, kPortKeyFormat, port);
    const std::string mapped =
        OvProfileValue(kPortsSection, key, "", ProgramFile(kSettingsFileName));
    if (!mapped.empty()) {
        return mapped;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

void EnumerateSerialPorts(CUIntArray& ports) {
    ports.clear();
    for (int port = 1; port <= kHighestPort; ++port) {
        if (IsPresentTty(SerialPortDevice(port))) {
            ports.push_back(static_cast<UINT>(port));
        }
    }
}
