// Range and broadcast search for network UPS servers.
#include "gwcomm/netsearch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "gwcomm/netsocket.h"
#include "gwcomm/upsserver.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
constexpr std::size_t kParallel = 64;

// A reply that shows the peer speaks the protocol: a version number such as
// "1.3" or an error reply.
bool SpeaksProtocol(const std::string& reply) {
    if (reply.rfind("ERR ", 0) == 0) {
        return true;
    }
    bool digit = false;
    bool dot = false;
    for (char c : reply) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && digit) {
            dot = true;
        } else if (c != '\r') {
            return false;
        }
    }
    return digit && dot;
}

struct Probe {
    std::uint32_t address = 0;
    int fd = -1;
    bool sent = false;
    std::string reply;
    std::int64_t deadline = 0;
};

}  // namespace

bool CNetSearch::DecodeRange(const unsigned char* data, std::size_t length, std::uint32_t& from,
                             std::uint32_t& to) {
    if (data == nullptr || length != 8) {
        return false;
    }
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    if (b < a || b - a >= kMaxRange) {
        return false;
    }
    from = a;
    to = b;
    return true;
}

int CNetSearch::SearchRange(std::uint32_t from, std::uint32_t to, int port, int timeoutMs,
                            const Found& found) {
    if (to < from || to - from >= kMaxRange) {
        WatchLine(kModule, kWatchWarning, "network search: range %s..%s refused\n",
                  FormatIpv4(from).c_str(), FormatIpv4(to).c_str());
        return 0;
    }
    int count = 0;
    std::uint64_t next = from;
    std::vector<Probe> active;
    const std::string request = "NETVER\n";
    while (next <= to || !active.empty()) {
        // Start connects until the window is full.
        while (next <= to && active.size() < kParallel) {
            Probe p;
            p.address = static_cast<std::uint32_t>(next++);
            p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (p.fd < 0) {
                continue;
            }
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(port));
            sa.sin_addr.s_addr = htonl(p.address);
            if (connect(p.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 &&
                errno != EINPROGRESS) {
                close(p.fd);
                continue;
            }
            p.deadline = MonotonicMs() + timeoutMs;
            active.push_back(std::move(p));
        }
        if (active.empty()) {
            break;
        }
        std::vector<pollfd> fds;
        for (const Probe& p : active) {
            fds.push_back({p.fd, static_cast<short>(p.sent ? POLLIN : POLLOUT), 0});
        }
        poll(fds.data(), fds.size(), 50);
        const std::int64_t now = MonotonicMs();
        for (std::size_t i = 0; i < active.size(); ++i) {
            Probe& p = active[i];
            bool done = now >= p.deadline;
            if (!done && !p.sent && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0 || send(p.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                                    static_cast<ssize_t>(request.size())) {
                    done = true;
                } else {
                    p.sent = true;
                }
            } else if (!done && p.sent && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) {
                char buf[128];
                const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    done = true;
                } else {
                    p.reply.append(buf, static_cast<std::size_t>(n));
                    const std::size_t nl = p.reply.find('\n');
                    if (nl != std::string::npos || p.reply.size() > 64) {
                        done = true;
                        if (nl != std::string::npos && SpeaksProtocol(p.reply.substr(0, nl))) {
                            ++count;
                            found(FormatIpv4(p.address));
                        }
                    }
                }
            }
            if (done) {
                close(p.fd);
                p.fd = -1;
            }
        }
        std::erase_if(active, [](const Probe& p) { return p.fd < 0; });
    }
    return count;
}

int CNetSearch::SearchBroadcast(const std::string& broadcast, int port, int waitMs,
                                const Found& found) {
    std::uint32_t address = 0;
    if (!ParseIpv4(broadcast, address)) {
        WatchLine(kModule, kWatchError,
                  "network search: broadcast address \"%s\" is not an IPv4 address\n",
                  broadcast.c_str());
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address);
    const std::size_t len = std::strlen(kUpsDiscoverRequest);
    if (sendto(fd, kUpsDiscoverRequest, len, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) !=
        static_cast<ssize_t>(len)) {
        const int e = errno;
        close(fd);
        WatchLine(kModule, kWatchError, "network search: cannot send to %s:%d: %s\n",
                  broadcast.c_str(), port, std::strerror(e));
        return -1;
    }
    std::set<std::uint32_t> seen;
    const std::int64_t deadline = MonotonicMs() + waitMs;
    const std::size_t answerLen = std::strlen(kUpsDiscoverAnswer);
    for (;;) {
        const std::int64_t left = deadline - MonotonicMs();
        if (left <= 0 || WaitReadable(fd, static_cast<int>(left)) <= 0) {
            break;
        }
        char buf[128];
        sockaddr_in peer{};
        socklen_t plen = sizeof peer;
        const ssize_t n =
            recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &plen);
        if (n < static_cast<ssize_t>(answerLen) ||
            std::memcmp(buf, kUpsDiscoverAnswer, answerLen)) {
            continue;
        }
        const std::uint32_t from = ntohl(peer.sin_addr.s_addr);
        if (seen.insert(from).second) {
            found(FormatIpv4(from));
        }
    }
    close(fd);
    return static_cast<int>(seen.size());
}
