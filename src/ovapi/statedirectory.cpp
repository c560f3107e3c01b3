// The service's state directory and its files.
#include "ovapi/statedirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ovapi/processpath.h"
#include "ovapi/sharedaccess.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "OvAPI.dll";
const char* const kDirectoryName = "state";
constexpr std::size_t kMostBytes = 1u << 20;

void Warn(const std::string& what) {
    WatchLine(kModule, kWatchWarning, "state directory: %s", what.c_str());
}

// The directory opened for the *at calls, or -1 (logged).
int OpenStateDirectory(std::string* path) {
    const std::string program = ProgramDirectory();
    if (program.empty()) {
        Warn("the program directory is not known");
        return -1;
    }
    *path = program + kDirectoryName;
    if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) {
        Warn(*path + " cannot be made: " + std::strerror(errno));
        return -1;
    }
    // A package's link to /var/lib is followed: root made it, in a
    // directory only root writes.
    int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Warn(*path + " cannot be opened: " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        Warn(*path + " is not this user's alone: not used");
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string StateDirectory() {
    std::string path;
    int fd = OpenStateDirectory(&path);
    if (fd < 0) {
        return {};
    }
    close(fd);
    return path + "/";
}

bool WriteStateFile(const std::string& name, const std::string& text) {
    std::string dir;
    int dirFd = OpenStateDirectory(&dir);
    if (dirFd < 0) {
        return false;
    }
    const std::string temporary = "." + name + "." + std::to_string(getpid()) + ".new";
    unlinkat(dirFd, temporary.c_str(), 0);
    int fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    int error = fd < 0 ? errno : 0;
    std::size_t done = 0;
    while (error == 0 && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (fd >= 0) {
        close(fd);
    }
    if (error == 0 && renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
        error = errno;
    }
    const bool ok = error == 0;
    if (!ok) {
        Warn(dir + "/" + name + " not written: " + std::strerror(error));
        unlinkat(dirFd, temporary.c_str(), 0);
    }
    close(dirFd);
    return ok;
}

bool ReadStateFile(const std::string& name, std::string* text) {
    std::string dir;
    int dirFd = OpenStateDirectory(&dir);
    if (dirFd < 0) {
        return false;
    }
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dirFd);
    if (fd < 0) {
        if (errno != ENOENT) {
            Warn(dir + "/" + name + " cannot be read: " + std::strerror(errno));
        }
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsTrustedObject(st, {.kind = "state file", .allowed = 0600})) {
        Warn(dir + "/" + name + " is not a plain file of this user alone: not read");
        close(fd);
        return false;
    }
    text->clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || text->size() + static_cast<std::size_t>(n) > kMostBytes) {
            const bool ok = n == 0;
            if (!ok) {
                Warn(dir + "/" + name + " cannot be read whole: not read");
            }
            close(fd);
            return ok;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
}
