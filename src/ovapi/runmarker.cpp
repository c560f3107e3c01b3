// Running markers: an owner-only lock file that decides, and a public pid
// file whose write lock tells everyone else (see the header). The lock file
// is never removed by its holder: unlinking it races with a process that has
// just opened it, and a file that nobody locks already means "not running".
#include "ovapi/runmarker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovapi/sharedaccess.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "OvAPI.dll";
constexpr const char* kMachineDirectory = "/run/ampwarden/";
constexpr mode_t kLockMode = 0600;
constexpr mode_t kPidMode = 0644;
// Publishing the pid file, and taking the marker again when another starter
// removed its lock file meanwhile, are tried this often; a stranger who
// plants again each time only keeps a marker from being taken that he could
// not have taken himself.
constexpr int kAttempts = 8;

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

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

// The marker's file name without its extension.
std::string MarkerBase(const char* name) {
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
    return file;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path still names the file open as fd.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

// Whether a holder has published its pid file at path: a plain file of root
// or of this account with a write lock on its first byte.
bool HolderPublished(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool held = false;
    if (fstat(fd, &st) == 0 &&
        IsTrustedObject(st, {.kind = "pid file", .allowed = kPidMode, .rootMayOwn = true})) {
        struct flock probe {};
        probe.l_type = F_RDLCK;  // conflicts with a write lock only
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 1;
        held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
    }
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

// Opens the owner-only lock file at path, creating it when missing. What
// else lies under that name is taken back when it may be, and never while a
// holder's pid file says that a holder runs. -1 when no lock file of ours
// can be had.
int OpenLockFile(const std::string& path, const std::string& pidPath) {
    // Not ours, or open to others (an earlier world-readable marker that a
    // stranger may hold a lock on): taken back. A plain file may still be a
    // live holder's under another account: that one is left alone.
    SharedNameRule rule{.kind = "lock file", .allowed = kLockMode};
    rule.mayTakeBack = [&pidPath](const struct stat& st) {
        return !(S_ISREG(st.st_mode) && st.st_uid != geteuid() && HolderPublished(pidPath));
    };
    rule.report = [&path](int level, const std::string& text) {
        WatchLine(kModule, level, "running marker %s: %s\n", path.c_str(), text.c_str());
    };
    // Close-on-exec: a program the holder starts must not keep the marker
    // alive after the holder has gone.
    return OpenSharedName(path, O_RDWR, rule);
}

// Puts the holder's pid file in place with its write lock already taken, so
// that nobody can lock it first. Returns the open file, or -1.
int PublishPidFile(const std::string& path) {
    const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat st {};
        if (lstat(temporary.c_str(), &st) == 0 && !RemoveObjectAt(temporary, st)) {
            return -1;
        }
        int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            continue;
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        const std::string text = std::to_string(getpid()) + "\n";
        bool ok = fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
                  write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  fchmod(fd, kPidMode) == 0;
        // In place of whatever was planted under the name, in one step.
        ok = ok && PutInPlace(temporary, path);
        if (ok) {
            return fd;
        }
        close(fd);
        unlink(temporary.c_str());
    }
    return -1;
}

}  // namespace

CRunMarker::~CRunMarker() {
    Release();
}

std::string CRunMarker::PathFor(const char* name) {
    return MarkerDirectories().front() + MarkerBase(name) + ".lock";
}

int CRunMarker::Create(const char* name) {
    Release();
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    const std::string dir = MarkerDirectories().front();
    const std::string base = dir + MarkerBase(name);
    const std::string lockPath = base + ".lock";
    const std::string pidPath = base + ".pid";
    MakeDirectories(dir);
    if (!Usable(dir)) {
        return 0;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = OpenLockFile(lockPath, pidPath);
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
        // Another starter may have removed the file between our open and
        // our lock (taking it for a planted one): a lock on a file that no
        // longer has the name decides nothing.
        if (!StillNamed(fd, lockPath)) {
            close(fd);
            continue;
        }
        m_lockFd = fd;
        m_pidFd = PublishPidFile(pidPath);
        if (m_pidFd >= 0) {
            m_pidPath = pidPath;
        } else {
            // The marker is held all the same: one instance is what counts;
            // only other accounts cannot see it.
            WatchLine(kModule, kWatchWarning, "running marker %s: cannot publish %s: %s\n", name,
                      pidPath.c_str(), std::strerror(errno));
        }
        return 1;
    }
    return 0;
}

void CRunMarker::Release() {
    if (m_pidFd >= 0) {
        // Ours while the lock file is held: nobody else writes that name.
        if (StillNamed(m_pidFd, m_pidPath)) {
            unlink(m_pidPath.c_str());
        }
        close(m_pidFd);
        m_pidFd = -1;
        m_pidPath.clear();
    }
    if (m_lockFd >= 0) {
        flock(m_lockFd, LOCK_UN);
        close(m_lockFd);
        m_lockFd = -1;
    }
}

bool CRunMarker::Exists(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    for (const std::string& dir : MarkerDirectories()) {
        if (Usable(dir) && HolderPublished(dir + MarkerBase(name) + ".pid")) {
            return true;
        }
    }
    return false;
}

std::string CRunMarker::SessionName(const char* base) {
    std::string name = std::string(base != nullptr ? base : "") + "." + std::to_string(getuid());
    if (const char* session = std::getenv("XDG_SESSION_ID");
        session != nullptr && *session != '\0') {
        name += std::string(".") + session;
    }
    return name;
}
