// The service manager's notification socket and environment.
#include "ovapi/systemdnotify.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

int NotifyServiceManager(const std::string& state) {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(name);
    // A path, or "@" for a name in the abstract namespace.
    if ((name[0] != '/' && name[0] != '@') || length >= sizeof address.sun_path) {
        return -EINVAL;
    }
    std::memcpy(address.sun_path, name, length);
    if (address.sun_path[0] == '@') {
        address.sun_path[0] = '\0';
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    ssize_t sent = -1;
    do {
        sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    } while (sent < 0 && errno == EINTR);
    const int error = errno;
    close(fd);
    return sent < 0 ? -error : 1;
}

bool ServiceWatchdogUsec(std::uint64_t* usec) {
    const char* value = std::getenv("WATCHDOG_USEC");
    if (value == nullptr) {
        return false;
    }
    char* end = nullptr;
    if (const char* pid = std::getenv("WATCHDOG_PID")) {
        errno = 0;
        const long long owner = std::strtoll(pid, &end, 10);
        if (errno != 0 || end == pid || *end != '\0' || owner != getpid()) {
            return false;
        }
    }
    errno = 0;
    const unsigned long long interval = std::strtoull(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || value[0] == '-' || interval == 0) {
        return false;
    }
    *usec = interval;
    return true;
}

bool ServiceManagerRunning() {
    struct stat st {};
    return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}
