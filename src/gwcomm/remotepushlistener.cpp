// Waiting for the server's status-change datagrams.
#include "gwcomm/remotepushlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "gwcomm/netsocket.h"
#include "gwcomm/upsserver.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
constexpr int kMinCallGapMs = 100;
constexpr std::size_t kTokenBytes = 16;

// A token that no one off the path between the two computers can guess.
bool NewToken(std::string& token) {
    unsigned char raw[kTokenBytes];
    std::size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    token.clear();
    for (unsigned char b : raw) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return true;
}

}  // namespace

CRemotePushListener::CRemotePushListener() = default;

CRemotePushListener::~CRemotePushListener() {
    Stop();
}

int CRemotePushListener::Start(std::uint32_t localAddress, std::uint32_t serverAddress,
                               const std::string& upsName, std::function<void()> onChange) {
    Stop();
    if (!NewToken(m_token)) {
        return 0;
    }
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(localAddress);
    socklen_t len = sizeof sa;
    if (m_fd < 0 || m_stopFd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        WatchLine(kModule, kWatchWarning,
                  "remote UPS: no socket for the server's change notices: %s\n",
                  std::strerror(errno));
        Stop();
        return 0;
    }
    m_port = ntohs(sa.sin_port);
    m_server = serverAddress;
    m_expected = std::string(kUpsChangedDatagram) + " " + upsName + " " + m_token + "\n";
    m_onChange = std::move(onChange);
    m_lastCall = -1;
    m_callPending = false;
    m_quit = false;
    if (!CreateThread(0)) {
        Stop();
        return 0;
    }
    return 1;
}

void CRemotePushListener::Stop() {
    m_quit = true;
    if (m_stopFd >= 0) {
        const std::uint64_t one = 1;
        if (write(m_stopFd, &one, sizeof one) < 0) {
            // The counter is far from full: the worker wakes either way.
        }
    }
    ShutdownThread();
    for (int* fd : {&m_fd, &m_stopFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    m_port = 0;
}

int CRemotePushListener::Run() {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    int timeout = -1;
    if (m_callPending) {
        const std::int64_t left = m_lastCall + kMinCallGapMs - MonotonicMs();
        timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    const int r = poll(fds, 2, timeout);
    if (m_quit) {
        return 0;
    }
    const std::int64_t now = MonotonicMs();
    if (r > 0 && (fds[0].revents & POLLIN)) {
        Receive(now);
    }
    if (m_callPending && now - m_lastCall >= kMinCallGapMs) {
        m_callPending = false;
        m_lastCall = now;
        m_onChange();
    }
    return 1;
}

void CRemotePushListener::Receive(std::int64_t now) {
    for (int i = 0; i < 64; ++i) {
        char buf[256];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            return;
        }
        if (ntohl(from.sin_addr.s_addr) != m_server ||
            !SecretsEqual(std::string(buf, static_cast<std::size_t>(n)), m_expected)) {
            continue;
        }
        ++m_heard;
        if (m_lastCall < 0 || now - m_lastCall >= kMinCallGapMs) {
            m_lastCall = now;
            m_callPending = false;
            m_onChange();
        } else {
            // Soon after another: one poll then sees both changes.
            m_callPending = true;
        }
    }
}
