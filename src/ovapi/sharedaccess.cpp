// The access group, the byte locks of shared files, and taking a name back
// from an object planted under it.
#include "ovapi/sharedaccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>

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

void ApplySharedFileAccess(int fd, mode_t mode) {
    fchmod(fd, mode);
    gid_t gid = 0;
    if (FindAccessGroup(&gid)) {
        if (fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
            // Not a member of the group: the file keeps the creator's group.
        }
    }
}

bool IsOwnPlainFile(const struct stat& st, mode_t allowed) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777 & ~allowed) == 0;
}

namespace {

// A planted tree deeper than this is not taken apart.
constexpr int kMaxRemoveDepth = 16;

// Empties the directory open as dirFd; every entry is opened relative to its
// parent with O_NOFOLLOW, so a link swapped in meanwhile is removed, never
// followed.
bool EmptyDirectory(int dirFd, int depth) {
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int child =
                openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = child >= 0 && depth < kMaxRemoveDepth && EmptyDirectory(child, depth + 1) && ok;
            if (child >= 0 && depth >= kMaxRemoveDepth) {
                close(child);
            }
            ok = unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(dirfd(dir), name.c_str(), 0) == 0 && ok;
        }
    }
    closedir(dir);
    return ok;
}

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool RemoveObjectAt(const std::string& path, const struct stat& st) {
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
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !SameObject(opened, st)) {
        close(fd);
        return true;
    }
    EmptyDirectory(fd, 0);
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
}

std::string SharedMemoryPath(const std::string& name) {
    // glibc keeps POSIX shared memory as files of this tmpfs.
    return "/dev/shm/" + (name.empty() || name[0] != '/' ? name : name.substr(1));
}
