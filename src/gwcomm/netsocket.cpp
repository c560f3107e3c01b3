// Socket helpers and addresses of either family.
#include "gwcomm/netsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

bool ParseIpv4(const std::string& text, std::uint32_t& address) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) {
        return false;
    }
    address = ntohl(a.s_addr);
    return true;
}

NetAddress::NetAddress(std::uint32_t ipv4) : hi(0), lo(0x0000FFFF00000000ull | ipv4) {}

bool NetAddress::IsIpv4() const {
    return hi == 0 && (lo >> 32) == 0xFFFFu;
}

std::uint32_t NetAddress::Ipv4() const {
    return IsIpv4() ? static_cast<std::uint32_t>(lo) : 0;
}

void NetAddress::Bytes(unsigned char out[16]) const {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
        out[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
    }
}

NetAddress NetAddress::FromBytes(const unsigned char in[16]) {
    NetAddress a;
    for (int i = 0; i < 8; ++i) {
        a.hi = (a.hi << 8) | in[i];
        a.lo = (a.lo << 8) | in[8 + i];
    }
    return a;
}

std::string FormatAddress(const NetAddress& address) {
    if (address.IsIpv4()) {
        return FormatIpv4(address.Ipv4());
    }
    in6_addr a{};
    address.Bytes(a.s6_addr);
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &a, buf, sizeof buf);
    return buf;
}

bool ParseAddress(const std::string& text, NetAddress& address) {
    std::uint32_t v4 = 0;
    if (ParseIpv4(text, v4)) {
        address = NetAddress(v4);
        return true;
    }
    std::string t = text;
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
        t = t.substr(1, t.size() - 2);
    }
    in6_addr a{};
    if (inet_pton(AF_INET6, t.c_str(), &a) != 1) {
        return false;
    }
    address = NetAddress::FromBytes(a.s6_addr);
    return true;
}

NetAddress AddressOf(const sockaddr_storage& sa) {
    if (sa.ss_family == AF_INET) {
        return NetAddress(ntohl(reinterpret_cast<const sockaddr_in&>(sa).sin_addr.s_addr));
    }
    if (sa.ss_family == AF_INET6) {
        return NetAddress::FromBytes(reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr.s6_addr);
    }
    return {};
}

unsigned SocketAddressOf(const NetAddress& address, int port, sockaddr_storage& sa) {
    sa = sockaddr_storage{};
    if (address.IsIpv4()) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(sa);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        v4.sin_addr.s_addr = htonl(address.Ipv4());
        return sizeof v4;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(sa);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.Bytes(v6.sin6_addr.s6_addr);
    return sizeof v6;
}

std::string FormatIpv4(std::uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ConnectTcp(std::uint32_t address, int port, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        return fd;
    }
    if (errno != EINPROGRESS) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        close(fd);
        errno = (r == 0) ? ETIMEDOUT : errno;
        return -1;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        close(fd);
        errno = err != 0 ? err : EIO;
        return -1;
    }
    return fd;
}

int SendAll(int fd, const std::string& data, int timeoutMs) {
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::int64_t left = deadline - MonotonicMs();
            if (left <= 0) {
                return 0;
            }
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
                return 0;
            }
            continue;
        }
        return 0;
    }
    return 1;
}

int WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        return -1;
    }
    return r == 0 ? 0 : 1;
}
