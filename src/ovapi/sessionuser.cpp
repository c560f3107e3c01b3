// The active graphical session through sd-login.
#include "ovapi/sessionuser.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ovapi/systemdapi.h"

extern char** environ;

namespace {

std::string TakeString(char* value) {
    std::string text = value != nullptr ? value : "";
    free(value);
    return text;
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// logind does not know the compositor's socket; the lowest "wayland-N"
// socket in the user's runtime directory is the session's one.
std::string FindWaylandSocket(const std::string& runtimeDir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(runtimeDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos &&
                IsSocket(runtimeDir + "/" + name)) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

bool FillFromPasswd(SessionUser& user) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    user.gid = entry.pw_gid;
    user.name = entry.pw_name;
    user.home = entry.pw_dir;
    user.shell = entry.pw_shell != nullptr && *entry.pw_shell != 0 ? entry.pw_shell : "/bin/sh";
    return true;
}

bool IsUsersFile(const std::string& path, uid_t uid) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == uid;
}

// The "NAME=value" entries of a process's environment; empty when unreadable.
std::vector<std::string> ProcessEnvironment(pid_t pid) {
    std::vector<std::string> entries;
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/environ").c_str(), "re");
    if (file == nullptr) {
        return entries;
    }
    std::string entry;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\0') {
            entries.push_back(entry);
            entry.clear();
        } else if (entry.size() < 4096) {
            entry.push_back(static_cast<char>(c));
        }
    }
    std::fclose(file);
    return entries;
}

// The environment of a process of that session and user that names an X
// authority file; empty when none does. (The logind of Debian 12 cannot name
// a session's leader, so the session's processes are looked through.)
std::vector<std::string> EnvironmentWithXAuthority(const SystemdApi& systemd, const char* session,
                                                   uid_t uid) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return {};
    }
    std::vector<std::string> found;
    int looked = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || ++looked > 32768) {
            continue;
        }
        struct stat info {};
        char* processSession = nullptr;
        if (stat(("/proc/" + std::string(entry->d_name)).c_str(), &info) != 0 ||
            info.st_uid != uid ||
            systemd.pidGetSession(static_cast<pid_t>(pid), &processSession) < 0) {
            continue;
        }
        if (TakeString(processSession) != session) {
            continue;
        }
        std::vector<std::string> environment = ProcessEnvironment(static_cast<pid_t>(pid));
        if (std::any_of(environment.begin(), environment.end(),
                        [](const std::string& e) { return e.starts_with("XAUTHORITY="); })) {
            found = std::move(environment);
            break;
        }
    }
    closedir(proc);
    return found;
}

}  // namespace

std::string FindXAuthority(const std::vector<std::string>& sessionEnvironment,
                           const std::string& home, const std::string& runtimeDir, uid_t uid) {
    for (const std::string& entry : sessionEnvironment) {
        if (entry.starts_with("XAUTHORITY=")) {
            std::string path = entry.substr(std::strlen("XAUTHORITY="));
            struct stat info {};
            if (!path.empty() && path.front() == '/' && stat(path.c_str(), &info) == 0 &&
                S_ISREG(info.st_mode)) {
                return path;
            }
        }
    }
    for (const std::string& path : {home + "/.Xauthority", runtimeDir + "/gdm/Xauthority"}) {
        if (IsUsersFile(path, uid)) {
            return path;
        }
    }
    return "";
}

std::optional<SessionUser> FindActiveGraphicalSession() {
    const SystemdApi* systemd = LoadSystemd(nullptr);
    if (systemd == nullptr) {
        return std::nullopt;
    }
    char** sessions = nullptr;
    int count = systemd->getSessions(&sessions);
    if (count <= 0 || sessions == nullptr) {
        free(sessions);
        return std::nullopt;
    }
    std::optional<SessionUser> result;
    for (int i = 0; i < count; ++i) {
        const char* id = sessions[i];
        if (!result && systemd->sessionIsActive(id) > 0) {
            char* type = nullptr;
            char* kind = nullptr;
            systemd->sessionGetType(id, &type);
            systemd->sessionGetClass(id, &kind);
            std::string typeText = TakeString(type);
            std::string classText = TakeString(kind);
            uid_t uid = 0;
            if ((typeText == "x11" || typeText == "wayland") && classText != "greeter" &&
                systemd->sessionGetUid(id, &uid) >= 0) {
                SessionUser user;
                user.uid = uid;
                user.sessionType = typeText;
                char* display = nullptr;
                if (systemd->sessionGetDisplay(id, &display) >= 0) {
                    user.display = TakeString(display);
                }
                user.waylandDisplay = FindWaylandSocket(user.RuntimeDir());
                if (FillFromPasswd(user)) {
                    user.xauthority =
                        FindXAuthority(EnvironmentWithXAuthority(*systemd, id, user.uid), user.home,
                                       user.RuntimeDir(), user.uid);
                    result = user;
                }
            }
        }
        free(sessions[i]);
    }
    free(sessions);
    return result;
}

std::vector<std::string> SessionEnvironment(const SessionUser& user,
                                            const std::vector<std::string>& inherited) {
    std::vector<std::string> env;
    bool hasPath = false;
    for (const std::string& entry : inherited) {
        if (entry.starts_with("PATH=")) {
            hasPath = true;
            env.push_back(entry);
        } else if (entry.starts_with("LANG=") || entry.starts_with("LC_") ||
                   entry.starts_with("AMPWARDEN_")) {
            env.push_back(entry);
        }
    }
    if (!hasPath) {
        env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    }
    env.push_back("HOME=" + user.home);
    env.push_back("USER=" + user.name);
    env.push_back("LOGNAME=" + user.name);
    env.push_back("SHELL=" + user.shell);
    env.push_back("XDG_RUNTIME_DIR=" + user.RuntimeDir());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + user.RuntimeDir() + "/bus");
    if (!user.sessionType.empty()) {
        env.push_back("XDG_SESSION_TYPE=" + user.sessionType);
    }
    if (!user.display.empty()) {
        env.push_back("DISPLAY=" + user.display);
    }
    if (!user.xauthority.empty()) {
        env.push_back("XAUTHORITY=" + user.xauthority);
    }
    if (!user.waylandDisplay.empty()) {
        env.push_back("WAYLAND_DISPLAY=" + user.waylandDisplay);
    }
    return env;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}
