// The access group, the byte locks of shared files, and the one way into a
// name that another account may have planted an object under.
#include "ovapi/sharedaccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ovapi/watch.h"

const char* AccessGroupName() {
    return "ampwarden";
}

bool FindAccessGroup(gid_t* gid) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrnam_r(AccessGroupName(), &entry, buffer, sizeof buffer, &found) != 0 ||
        found == nullptr) {
        return false;
    }
    *gid = found->gr_gid;
    return true;
}

bool LockFileByte(int fd, off_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool ApplySharedFileAccess(int fd, mode_t mode, WithoutAccessGroup without, std::string* why) {
    std::string failed;
    bool inGroup = false;
    gid_t gid = 0;
    if (FindAccessGroup(&gid)) {
        inGroup = fchown(fd, static_cast<uid_t>(-1), gid) == 0;
        if (!inGroup) {
            // Not a member of the group: the file keeps the creator's group.
            failed = std::string("cannot give it to the group ") + AccessGroupName() + ": " +
                     std::strerror(errno);
        }
    }
    const mode_t given =
        inGroup || without == WithoutAccessGroup::kSameMode ? mode : mode & S_IRWXU;
    if (fchmod(fd, given) != 0 && failed.empty()) {
        failed = std::string("fchmod: ") + std::strerror(errno);
    }
    if (why != nullptr) {
        *why = failed;
    }
    return failed.empty();
}

namespace {

// Taking a name back, and finding a free name for the object that takes its
// place, are tried this often.
constexpr int kAttempts = 8;

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Report(const SharedNameRule& rule, int level, const std::string& text) {
    if (rule.report) {
        rule.report(level, text);
    }
}

void Prepare(const SharedNameRule& rule, int fd) {
    if (rule.prepare) {
        rule.prepare(fd);
    } else {
        fchmod(fd, 0600);
    }
}

const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "file";
        case S_IFDIR:
            return "directory";
        case S_IFLNK:
            return "symbolic link";
        case S_IFIFO:
            return "named pipe";
        case S_IFSOCK:
            return "socket";
        case S_IFCHR:
            return "character device";
        case S_IFBLK:
            return "block device";
        default:
            return "object";
    }
}

std::string Describe(const struct stat& st) {
    char text[160];
    std::snprintf(text, sizeof text, "a %s of uid %u, group %u, mode %04o", KindOf(st.st_mode),
                  static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                  static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Errors of open that say an object stands in the way (a link, a directory,
// a socket, another account's file) rather than that the name cannot be had
// at all (no memory, no descriptor left): only then is the name examined.
bool InTheWay(int error) {
    return error == ELOOP || error == EISDIR || error == EACCES || error == ENXIO ||
           error == EINVAL;
}

// A name beside path that nobody can guess, made as a plain file of ours:
// the object that takes a planted one's place gets its access before it
// stands under the name. -1 when none can be made.
int MakeFresh(const std::string& path, std::string* fresh) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::uint64_t nonce = 0;
        if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) {
            nonce = static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".new.%d.%016llx", static_cast<int>(getpid()),
                      static_cast<unsigned long long>(nonce));
        *fresh = path + suffix;
        int fd = open(fresh->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

bool IsTrustedObject(const struct stat& st, const SharedNameRule& rule) {
    // A second name (a hard link) would let whoever made it keep the object
    // after the name is taken back; no name at all (removed meanwhile) is no
    // such name, and the callers look at the name again.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || (st.st_mode & 07777 & ~rule.allowed) != 0) {
        return false;
    }
    if (st.st_uid == geteuid() || (rule.rootMayOwn && st.st_uid == 0)) {
        return true;
    }
    gid_t gid = 0;
    return rule.groupMayOwn && FindAccessGroup(&gid) && st.st_gid == gid;
}

int OpenSharedName(const std::string& path, int flags, const SharedNameRule& rule, bool* squatted) {
    bool planted = false;
    auto fail = [&](bool kept) {
        if (squatted != nullptr) {
            *squatted = kept;
        }
        return -1;
    };
    // No symbolic link is followed, and opening a named pipe does not block.
    const int openFlags = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = open(path.c_str(), openFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            Prepare(rule, fd);
        } else if (errno != EEXIST) {
            Report(rule, kWatchError, std::string("cannot open: ") + std::strerror(errno));
            return fail(false);
        } else {
            fd = open(path.c_str(), openFlags);
        }
        struct stat st {};
        if (fd >= 0) {
            if (fstat(fd, &st) != 0) {
                Report(rule, kWatchError, std::string("fstat: ") + std::strerror(errno));
                close(fd);
                return fail(false);
            }
            if (IsTrustedObject(st, rule)) {
                if (squatted != nullptr) {
                    *squatted = false;
                }
                return fd;
            }
            close(fd);
        } else {
            const int error = errno;
            if (error == ENOENT) {
                continue;  // its last user removed it meanwhile
            }
            if (!InTheWay(error) || lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT) {
                    continue;
                }
                Report(rule, kWatchError, std::string("cannot open: ") + std::strerror(error));
                return fail(false);
            }
            if (IsTrustedObject(st, rule)) {
                // One of ours that this process may not open: not its to take.
                Report(rule, kWatchError, std::string("cannot open: ") + std::strerror(error));
                return fail(false);
            }
        }
        // Judged before anything in it is waited on: a lock that its maker
        // holds would otherwise keep every user of the name off it.
        planted = true;
        Report(rule, kWatchError, Describe(st) + ", stands under its name");
        if (!TakeBackName(path, st, rule)) {
            return fail(true);
        }
    }
    Report(rule, kWatchError, "another object stood under its name each time; giving up");
    return fail(planted);
}

bool TakeBackName(const std::string& path, const struct stat& squatter,
                  const SharedNameRule& rule) {
    if (rule.mayTakeBack && !rule.mayTakeBack(squatter)) {
        Report(rule, kWatchError, "refused");
        return false;
    }
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0) {
        return errno == ENOENT;
    }
    if (!SameObject(now, squatter)) {
        return true;  // replaced meanwhile: look at it afresh
    }
    std::string fresh;
    int fd = MakeFresh(path, &fresh);
    if (fd < 0) {
        Report(rule, kWatchError,
               std::string("cannot make an object to take its place: ") + std::strerror(errno));
        return false;
    }
    Prepare(rule, fd);
    close(fd);
    std::string why, note;
    if (!PutInPlace(fresh, path, &why, &note)) {
        unlink(fresh.c_str());
        if (lstat(path.c_str(), &now) != 0 || !SameObject(now, squatter)) {
            return true;  // gone or replaced meanwhile: look at it afresh
        }
        Report(rule, kWatchError, "cannot take its place: " + why);
        return false;
    }
    if (!note.empty()) {
        Report(rule, kWatchWarning, note);
    }
    Report(rule, kWatchWarning, std::string("put a new ") + rule.kind + " in its place");
    return true;
}

namespace {

// RemoveObjectAt for the object at path, whose name was (or is) name: a
// directory moved aside is named after the name it was planted under.
bool RemoveAt(const std::string& path, const struct stat& st, const std::string& name,
              std::string* movedTo) {
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0) {
        return errno == ENOENT;
    }
    if (!SameObject(now, st)) {
        return true;  // already replaced: the caller looks again
    }
    if (!S_ISDIR(now.st_mode)) {
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    if (rmdir(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    if (errno != ENOTEMPTY && errno != EEXIST) {
        return false;
    }
    // Its contents are another account's: moved aside whole, never walked
    // through (a link swapped in below would lead anywhere).
    const std::string aside = name + ".squatted." + std::to_string(getpid()) + "." +
                              std::to_string(static_cast<unsigned long>(now.st_ino));
    if (rename(path.c_str(), aside.c_str()) != 0) {
        return false;
    }
    if (movedTo != nullptr) {
        *movedTo = aside;
    }
    return true;
}

}  // namespace

bool RemoveObjectAt(const std::string& path, const struct stat& st, std::string* movedTo) {
    return RemoveAt(path, st, path, movedTo);
}

bool PutInPlace(const std::string& fresh, const std::string& path, std::string* why,
                std::string* note) {
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // What stood under the name now stands under the fresh one.
        struct stat old {};
        std::string movedTo;
        if (lstat(fresh.c_str(), &old) == 0 && !RemoveAt(fresh, old, path, &movedTo)) {
            if (note != nullptr) {
                *note = "cannot remove what stood under its name from " + fresh + ": " +
                        std::strerror(errno);
            }
        } else if (!movedTo.empty() && note != nullptr) {
            *note = "moved that directory to " + movedTo;
        }
        return true;
    }
    int error = errno;
    if (error == ENOENT) {
        // Nothing under the name any more: put there unless another came.
        if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        error = errno;
    } else if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // A file system without the exchange: rename replaces a file or a
        // link in one step too; a directory goes first.
        struct stat old {};
        std::string movedTo;
        if (lstat(path.c_str(), &old) != 0 || !S_ISDIR(old.st_mode) ||
            RemoveObjectAt(path, old, &movedTo)) {
            if (rename(fresh.c_str(), path.c_str()) == 0) {
                if (!movedTo.empty() && note != nullptr) {
                    *note = "moved that directory to " + movedTo;
                }
                return true;
            }
        }
        error = errno;
    }
    if (why != nullptr) {
        *why = std::strerror(error);
    }
    return false;
}

std::string SharedMemoryPath(const std::string& name) {
    // glibc keeps POSIX shared memory as files of this tmpfs.
    return "/dev/shm/" + (name.empty() || name[0] != '/' ? name : name.substr(1));
}
