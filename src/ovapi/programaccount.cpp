// The account of the user's program, and root's own leave to run it as root.
#include "ovapi/programaccount.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kRootLine = "doprogram=root";
// The file holds a line and a few comments; more is not that file.
constexpr std::size_t kMaxPolicyBytes = 4096;

std::optional<SessionUser> Account(const char* name) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        entry.pw_uid == 0) {
        return std::nullopt;
    }
    SessionUser account;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name;
    // A home that does not exist ("/nonexistent") is no working directory.
    struct stat home {};
    account.home =
        entry.pw_dir != nullptr && stat(entry.pw_dir, &home) == 0 && S_ISDIR(home.st_mode)
            ? entry.pw_dir
            : "/";
    account.shell =
        entry.pw_shell != nullptr && *entry.pw_shell != 0 ? entry.pw_shell : "/usr/sbin/nologin";
    return account;
}

std::string Trimmed(const std::string& line) {
    const char* blanks = " \t\r";
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<SessionUser> FindProgramAccount() {
    if (std::optional<SessionUser> account = Account(kProgramAccount)) {
        return account;
    }
    return Account(kProgramAccountFallback);
}

bool RootMayRunUserProgram(const std::string& path, std::string* why) {
    std::string reason;
    if (why == nullptr) {
        why = &reason;
    }
    why->clear();
    // No link is followed and no FIFO waited on: only the file itself counts.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            *why = path + " cannot be opened as a plain file: " + std::strerror(errno);
        }
        return false;
    }
    struct stat st {};
    bool trusted = false;
    if (fstat(fd, &st) != 0) {
        *why = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = path + " is not a plain file";
    } else if (st.st_uid != 0) {
        *why = path + " belongs to uid " + std::to_string(st.st_uid) + ", not to root";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = path + " may be written by others than root";
    } else if (st.st_nlink != 1) {
        // Another name of a root file, linked here by someone else.
        *why = path + " has more than one name";
    } else {
        trusted = true;
    }
    std::string text;
    if (trusted) {
        char buffer[kMaxPolicyBytes + 1];
        ssize_t n = 0;
        while (text.size() <= kMaxPolicyBytes && (n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (n < 0 || text.size() > kMaxPolicyBytes) {
            *why = path + " cannot be read whole";
            trusted = false;
        }
    }
    close(fd);
    if (!trusted) {
        return false;
    }
    bool allowed = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line != kRootLine) {
            *why = path + " holds a line other than \"" + kRootLine + "\"";
            return false;
        }
        allowed = true;
    }
    if (!allowed) {
        *why = path + " holds no \"" + kRootLine + "\" line";
    }
    return allowed;
}

std::vector<std::string> AccountEnvironment(const SessionUser& account,
                                            const std::vector<std::string>& inherited) {
    SessionUser plain;
    plain.uid = account.uid;
    plain.name = account.name;
    plain.home = account.home;
    plain.shell = account.shell;
    std::vector<std::string> env = SessionEnvironment(plain, inherited);
    // No desktop session, so nothing of one.
    std::erase_if(env, [](const std::string& entry) {
        return entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
               entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0;
    });
    return env;
}
