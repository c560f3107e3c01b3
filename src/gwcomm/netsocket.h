// Small socket helpers shared by the network UPS client, server and search:
// IPv4 only, as the address settings and the search range are.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/export.h"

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
