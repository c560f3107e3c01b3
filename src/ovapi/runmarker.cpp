// Running markers as flock-held lock files. The files are never removed:
// unlinking a lock file races with a process that has just opened it, and a
// file that nobody locks already means "not running".
#include "ovapi/runmarker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

constexpr const char* kMachineDirectory = "/run/ampwarden/";

// The per-user directory of a program that cannot write the machine-wide one.
std::string UserDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        return WithSlash(xdg) + "ampwarden/";
    }
    // No session runtime directory (a cron job, a bare ssh command): a
    // per-user directory keeps one user's marker away from another's.
    return "/tmp/ampwarden-" + std::to_string(getuid()) + "/";
}

// A per-user directory holds markers only when it is this account's own and
// closed to others: another user can make /tmp/ampwarden-<uid>/ first and
// plant a marker there that blocks this user's program or fakes its presence.
bool Usable(const std::string& dir) {
    if (dir != UserDirectory()) {
        return true;
    }
    std::string path = dir.substr(0, dir.size() - 1);  // lstat the link itself
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The directories a marker may live in, the one this process uses first.
std::vector<std::string> MarkerDirectories() {
    if (const char* dir = std::getenv("AMPWARDEN_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
        return {WithSlash(dir)};
    }
    if (access(kMachineDirectory, W_OK) == 0) {
        return {kMachineDirectory};
    }
    // A console of an ordinary user must still see the service's marker.
    return {UserDirectory(), kMachineDirectory};
}

std::string MarkerFile(const char* name) {
    std::string base = name == nullptr ? "" : name;
    // "Global\\AwService" names a machine-wide object: the scope prefix has
    // no meaning for a file, the rest is the marker's name.
    size_t backslash = base.rfind('\\');
    if (backslash != std::string::npos) {
        base.erase(0, backslash + 1);
    }
    std::string prefix;
    if (const char* ns = std::getenv("AMPWARDEN_NAMESPACE"); ns != nullptr) {
        prefix = ns;
    }
    std::string file = prefix + base;
    for (char& c : file) {
        if (c == '/') {
            c = '_';
        }
    }
    return file + ".lock";
}

bool IsLocked(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    bool held = rc != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

void MakeDirectories(const std::string& dir) {
    for (size_t pos = 1; pos < dir.size(); ++pos) {
        if (dir[pos] == '/') {
            mkdir(dir.substr(0, pos).c_str(), 0755);
        }
    }
}

}  // namespace

CRunMarker::~CRunMarker() {
    Release();
}

std::string CRunMarker::PathFor(const char* name) {
    return MarkerDirectories().front() + MarkerFile(name);
}

int CRunMarker::Create(const char* name) {
    Release();
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    std::string path = PathFor(name);
    std::string dir = path.substr(0, path.rfind('/') + 1);
    MakeDirectories(dir);
    if (!Usable(dir)) {
        return 0;
    }
    // Close-on-exec: a program the holder starts must not keep the marker
    // alive after the holder has gone.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        // Any user must be able to open the marker to test it.
        fchmod(fd, 0644);
    } else if (errno == EACCES) {
        // Another account's file: a read-only descriptor locks as well.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        return 0;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return 0;
    }
    m_fd = fd;
    return 1;
}

void CRunMarker::Release() {
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }
}

bool CRunMarker::Exists(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    for (const std::string& dir : MarkerDirectories()) {
        if (Usable(dir) && IsLocked(dir + MarkerFile(name))) {
            return true;
        }
    }
    return false;
}
