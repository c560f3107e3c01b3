// The trust rule of the shared files.
#include "ovapi/trustedfile.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "ovapi/sharedaccess.h"

namespace {

bool OwnerIsThisUserOrRoot(uid_t uid) {
    return uid == geteuid() || uid == 0;
}

bool IsAccessGroupMember(uid_t uid) {
    gid_t group = 0;
    if (!FindAccessGroup(&group)) {
        return false;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (found->pw_gid == group) {
        return true;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsTrustedFileOwner(uid_t uid) {
    return OwnerIsThisUserOrRoot(uid) || IsAccessGroupMember(uid);
}

bool IsTrustedSharedFile(const struct stat& st, std::string* why, bool checkOwner) {
    std::string reason;
    if (!S_ISREG(st.st_mode)) {
        reason = "it is not a plain file";
    } else if (checkOwner && !IsTrustedFileOwner(st.st_uid)) {
        reason = "its owner (uid " + std::to_string(st.st_uid) +
                 ") is neither this user, root nor a member of the group " + AccessGroupName();
    } else if ((st.st_mode & S_IWOTH) != 0) {
        reason = "any account may write it";
    } else if (st.st_nlink != 1) {
        reason = "it has other names (a hard link)";
    }
    if (why != nullptr) {
        *why = reason;
    }
    return reason.empty();
}

std::string ResolveTrustedLinks(const std::string& path, std::string* why) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit (ELOOP)
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        if (!OwnerIsThisUserOrRoot(st.st_uid)) {
            if (why != nullptr) {
                *why = current + " is a symbolic link of uid " + std::to_string(st.st_uid) +
                       ", which is not followed";
            }
            return {};
        }
        char buffer[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), buffer, sizeof(buffer) - 1);
        if (n <= 0) {
            if (why != nullptr) {
                *why = current + ": the link cannot be read";
            }
            return {};
        }
        std::string next(buffer, static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const std::size_t slash = current.rfind('/');
            next =
                (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    if (why != nullptr) {
        *why = path + ": too many symbolic links";
    }
    return {};
}

int OpenTrustedFile(const std::string& path, int flags, std::string* why, bool checkOwner) {
    std::string reason;
    const std::string target = ResolveTrustedLinks(path, &reason);
    if (target.empty()) {
        if (why != nullptr) {
            *why = reason;
        }
        errno = EPERM;
        return -1;
    }
    // Without blocking: a FIFO under the name must not hang the opener.
    const int fd = open(target.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (why != nullptr) {
            *why = error == ELOOP ? target + " is a symbolic link, which is not followed"
                                  : target + ": " + std::strerror(error);
        }
        errno = error == ELOOP ? EPERM : error;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsTrustedSharedFile(st, &reason, checkOwner)) {
        close(fd);
        if (why != nullptr) {
            *why = target + " is not used: " + reason;
        }
        errno = EPERM;
        return -1;
    }
    return fd;
}
