// Small socket helpers shared by the network UPS client, server and search:
// IPv4 addresses as the search range and the link settings have them, and
// an address of either family as the server's listeners and peers have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "contracts/export.h"

struct sockaddr_storage;

// An IPv4 or IPv6 address as one key; an IPv4 address is kept in its
// IPv6-mapped form (::ffff:a.b.c.d), so that it is the same key however it
// came.
struct AW_EXPORT NetAddress {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    NetAddress() = default;
    // An IPv4 address, host order (first octet most significant).
    NetAddress(std::uint32_t ipv4);  // NOLINT: an IPv4 address is one
    bool operator==(const NetAddress&) const = default;
    bool IsIpv4() const;
    std::uint32_t Ipv4() const;  // host order; 0 for an IPv6 address
    // The 16 bytes in network order.
    void Bytes(unsigned char out[16]) const;
    static NetAddress FromBytes(const unsigned char in[16]);
};
struct NetAddressHash {
    std::size_t operator()(const NetAddress& a) const {
        return static_cast<std::size_t>(a.hi * 0x9E3779B97F4A7C15ull ^ a.lo);
    }
};
// The dotted or colon form: "192.0.2.7", "2001:db8::1".
AW_EXPORT std::string FormatAddress(const NetAddress& address);
// Parses either form ("[::1]" too). False when text is neither.
AW_EXPORT bool ParseAddress(const std::string& text, NetAddress& address);
// The address of a socket address of either family (an IPv4-mapped IPv6
// one reads as IPv4).
AW_EXPORT NetAddress AddressOf(const sockaddr_storage& sa);
// The socket address of address:port, of the address's family; its length.
AW_EXPORT unsigned SocketAddressOf(const NetAddress& address, int port, sockaddr_storage& sa);

// Parses a dotted IPv4 address into a host-order number (first octet most
// significant). False when text is not such an address.
AW_EXPORT bool ParseIpv4(const std::string& text, std::uint32_t& address);
// The dotted form of a host-order address.
AW_EXPORT std::string FormatIpv4(std::uint32_t address);

// Connects a TCP socket to address:port within timeoutMs. Returns the
// connected, non-blocking descriptor, or -1 (the reason in errno).
AW_EXPORT int ConnectTcp(std::uint32_t address, int port, int timeoutMs);

// Writes all bytes to a non-blocking socket, waiting up to timeoutMs in all.
// 1 on success, 0 on error or time-out.
AW_EXPORT int SendAll(int fd, const std::string& data, int timeoutMs);

// Waits up to timeoutMs for fd to become readable: 1 readable, 0 time-out,
// -1 error.
AW_EXPORT int WaitReadable(int fd, int timeoutMs);

// Milliseconds of a monotonic clock.
AW_EXPORT std::int64_t MonotonicMs();
