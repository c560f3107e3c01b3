// Port number -> device mapping and the list of present ports.
#include "ovcomm/serialports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"

namespace {

constexpr int kHighestPort = 255;

// Unix98 pseudo-terminal slaves: they have no modem lines, so opening one to
// ask whether it is a terminal changes nothing on any line.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// What sysfs says about the character device: 1 a present tty, 0 not a tty
// or a serial slot without a UART, -1 sysfs does not describe it.
int SysfsTty(const std::string& path, const struct stat& st) {
    const std::string number =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    std::string dir;
    char target[512];
    const ssize_t n =
        readlink(("/sys/dev/char/" + number + "/subsystem").c_str(), target, sizeof target - 1);
    if (n >= 0) {
        target[n] = '\0';
        const std::string subsystem(target);
        if (subsystem.size() < 4 || subsystem.compare(subsystem.size() - 4, 4, "/tty") != 0) {
            return 0;
        }
        dir = "/sys/dev/char/" + number;
    } else {
        // Some sysfs views (containers) lack /sys/dev; the class directory,
        // by the device's real name, still says what it is.
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) == nullptr) {
            return -1;
        }
        const std::string name = std::filesystem::path(real).filename().string();
        dir = "/sys/class/tty/" + name;
        if (ReadLine(dir + "/dev") != number) {
            return -1;
        }
    }
    // Serial-core ports expose their UART type; 0 is a slot with no UART.
    const std::string type = ReadLine(dir + "/type");
    if (type == "0") {
        return 0;
    }
    return 1;
}

bool IsPresentTty(const std::string& path) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    const int known = SysfsTty(path, st);
    if (known >= 0) {
        return known == 1;
    }
    // A real port is never opened here: opening raises DTR and RTS, and on a
    // UPS that reports by signal lines one of them is the turn-off line.
    const unsigned devMajor = major(st.st_rdev);
    if (devMajor < kPtySlaveMajorFirst || devMajor > kPtySlaveMajorLast) {
        return false;
    }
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
    // [PORTS] holds one key per mapped port: a family of keys in the table.
    // A mapping the table refuses (not an absolute path) is still this
    // port's: the open refuses it and says why. Falling back to ttyS<n-1>
    // would open another port, and raising its lines may turn a UPS off.
    const SettingRow& row = *FindSetting(SettingKey::kPortDevice);
    const SettingReading mapped =
        InspectSetting(row, ProgramFile(kSettingsFileName), NumberedKey(row, port));
    if (mapped.present && !mapped.written.empty()) {
        return mapped.written;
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
