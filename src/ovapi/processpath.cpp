// The program's own paths. The executable's real path comes from
// /proc/self/exe; AMPWARDEN_HOME, when set, moves the program directory (not
// the file name) so that tests and the demo run against a private directory.
#include "ovapi/processpath.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The executable's path as the kernel knows it; empty when unreadable.
std::string ExecutablePath() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return {};
    }
    std::string exe(path, static_cast<size_t>(n));
    // A program whose file was replaced while it runs (a package upgrade) is
    // reported as "<path> (deleted)"; it is still the program of that path.
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() &&
        exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0 &&
        access(exe.c_str(), F_OK) != 0) {
        exe.erase(exe.size() - kDeleted.size());
    }
    return exe;
}

// The program's full path with the directory AMPWARDEN_HOME names, if any.
std::string FullProgramPath() {
    std::string exe = ExecutablePath();
    const char* home = std::getenv("AMPWARDEN_HOME");
    if (home == nullptr || *home == '\0') {
        return exe;
    }
    size_t slash = exe.rfind('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    std::string dir = home;
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir + name;
}

// Position of the last '/' when it lies after the first character, else npos.
size_t SplitPoint(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return std::string::npos;
    }
    return slash;
}

// The program's full path and its last '/' (*slash), when buffer can take
// the whole path with its NUL, as both answers demand; false otherwise.
bool PathFits(const char* buffer, int size, std::string* full, size_t* slash) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    *full = FullProgramPath();
    *slash = SplitPoint(*full);
    return *slash != std::string::npos && static_cast<size_t>(size) >= full->size() + 1;
}

}  // namespace

int GetProcessPath(char* buffer, int size) {
    std::string full;
    size_t slash = 0;
    if (!PathFits(buffer, size, &full, &slash)) {
        return -1;
    }
    std::memcpy(buffer, full.data(), slash + 1);
    buffer[slash + 1] = '\0';
    return static_cast<int>(full.size());
}

int GetProcessExeName(char* buffer, int size) {
    std::string full;
    size_t slash = 0;
    if (!PathFits(buffer, size, &full, &slash)) {
        return -1;
    }
    std::string name = full.substr(slash + 1);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(full.size());
}

int GetModuleName(char* buffer, unsigned long size, HINSTANCE module) {
    std::string full;
    if (module == nullptr) {
        full = ExecutablePath();
    } else {
        Dl_info info{};
        link_map* map = nullptr;
        if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
            return -1;
        }
        // The main program's link map has an empty name, and dladdr's file
        // name for it is only argv[0]: take the kernel's path instead.
        if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
            full = ExecutablePath();
        } else {
            full = map->l_name;
        }
    }
    size_t slash = SplitPoint(full);
    if (full.empty() || slash == std::string::npos || buffer == nullptr || size < full.size()) {
        return -1;
    }
    std::string name = full.substr(slash + 1);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

std::string ProgramDirectory() {
    std::string full = FullProgramPath();
    size_t slash = SplitPoint(full);
    if (slash == std::string::npos) {
        return {};
    }
    return full.substr(0, slash + 1);
}

std::string ProgramFile(const std::string& name) {
    std::string dir = ProgramDirectory();
    if (dir.empty()) {
        return {};
    }
    return dir + name;
}

std::string ProgramBaseName() {
    std::string full = ExecutablePath();
    size_t slash = full.rfind('/');
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}
