// The autostart entry.
#include "awservice/logonstart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string AutostartDirectory() {
    if (const char* dir = getenv("AMPWARDEN_AUTOSTART_DIR"); dir != nullptr && *dir != 0) {
        return dir;
    }
    if (geteuid() == 0) {
        return "/etc/xdg/autostart";
    }
    if (const char* config = getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/autostart";
    }
    const char* home = getenv("HOME");
    if (home == nullptr || *home == 0) {
        passwd* entry = getpwuid(geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return home != nullptr && *home != 0 ? std::string(home) + "/.config/autostart" : std::string();
}

std::string DesktopExecValue(const std::string& program) {
    // Inside the quotes ", `, $ and \ take a backslash; the desktop file's
    // string syntax then doubles every backslash, and % stands for itself
    // only as %%.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '\\') {
            quoted += "\\\\\\\\";
            continue;
        }
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
        }
        if (c == '%') {
            quoted += '%';
        }
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
        quoted += c;
    }
    return quoted + "\"";
}

int SetLogonStart(bool enabled, const std::string& programDir, const std::string& directory) {
    if (directory.empty() || !MakeDirectories(directory)) {
        return 0;
    }
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Ampwarden\n"
        "Comment=UPS monitor console\n"
        "Exec=" +
        DesktopExecValue(programDir + "Ampwarden") +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=" +
        (enabled ? "true" : "false") + "\nHidden=" + (enabled ? "false" : "true") + "\n";
    std::string file = directory + "/" + kAutostartFileName;
    std::string temporary = file + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    bool written = WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return 0;
    }
    return 1;
}
