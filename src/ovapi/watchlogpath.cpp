// The watch log's file places.
#include "ovapi/watchlogpath.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovapi/processpath.h"

namespace {

constexpr mode_t kLogMode = 0640;

std::string RealPath(const std::string& path) {
    std::string real;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    return real;
}

bool Within(const std::string& dir, const std::string& root) {
    if (root.empty() || dir.compare(0, root.size(), root) != 0) {
        return false;
    }
    return dir.size() == root.size() || root == "/" || dir[root.size()] == '/';
}

// The program directory and the log directory, resolved.
std::vector<std::string> AllowedDirectories() {
    std::vector<std::string> roots;
    const std::string program = ProgramDirectory();
    if (program.empty()) {
        return roots;
    }
    if (std::string real = RealPath(program); !real.empty()) {
        roots.push_back(real);
    }
    // The package links the result log into the log directory; the link's
    // target need not exist yet, its directory must.
    char target[PATH_MAX];
    const ssize_t n = readlink((program + kWarnResultLogName).c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string linked(target, static_cast<std::size_t>(n));
        if (linked[0] != '/') {
            linked = program + linked;
        }
        if (std::string real = RealPath(linked.substr(0, linked.rfind('/') + 1)); !real.empty()) {
            roots.push_back(real);
        }
    }
    return roots;
}

// FILE_NAME as an absolute path (the program directory's for a relative one).
std::string Absolute(const std::string& file) {
    return file.empty() || file[0] == '/' ? file : ProgramDirectory() + file;
}

bool PlainName(const std::string& part) {
    return !part.empty() && part != "." && part != "..";
}

// Opens path with no symbolic link anywhere on it: a directory swapped for a
// link after the check leads nowhere.
int OpenNoLinks(const std::string& path, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = mode;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) {
        return static_cast<int>(fd);
    }
    return open(path.c_str(), flags, mode);  // kernels before 5.6: the last part alone
}

}  // namespace

bool CheckWatchLogPath(const std::string& file, std::string* stored, std::string* why) {
    why->clear();
    stored->clear();
    const std::string absolute = Absolute(file);
    std::size_t slash = absolute.rfind('/');
    const std::string name = absolute.substr(slash + 1);
    if (slash == std::string::npos || !PlainName(name)) {
        *why = "it names no file";
        return false;
    }
    // The deepest directory on the way that exists, resolved; the rest is
    // made of names that do not exist yet.
    std::string rest = name;
    std::string dir = absolute.substr(0, slash);
    std::string real;
    while ((real = RealPath(dir.empty() ? "/" : dir)).empty()) {
        slash = dir.rfind('/');
        const std::string part = slash == std::string::npos ? dir : dir.substr(slash + 1);
        if (slash == std::string::npos || !PlainName(part)) {
            *why =
                "its directory " + absolute.substr(0, absolute.rfind('/')) + " cannot be reached";
            return false;
        }
        rest = part + "/" + rest;
        dir.resize(slash);
    }
    bool inside = false;
    for (const std::string& root : AllowedDirectories()) {
        inside = inside || Within(real, root);
    }
    if (!inside) {
        *why =
            "log files are kept only in the program directory or the log directory, and it lies "
            "in " +
            real;
        return false;
    }
    *stored = (real == "/" ? real : real + "/") + rest;
    struct stat st {};
    if (lstat(stored->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = *stored + " is not a plain file";
        stored->clear();
        return false;
    }
    return true;
}

int OpenWatchLogFile(const std::string& stored) {
    if (stored.empty() || stored[0] != '/') {
        return -1;
    }
    // Without blocking: a FIFO with a reader opens, one without fails, and
    // either is given up below or here, never waited on.
    const int fd = OpenNoLinks(
        stored, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLogMode);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return -1;
    }
    // A plain file never makes a write wait; the flag goes all the same.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
