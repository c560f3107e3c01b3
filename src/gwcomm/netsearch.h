// CNetSearch: finds computers that serve a UPS over the UPS management
// protocol, for the configuration dialogs' network search. A range search
// connects to the port on each address of an IPv4 range (both ends included)
// and counts a server when it answers NETVER with a protocol version or an
// "ERR" reply; a broadcast search sends one discovery datagram to a broadcast
// address and collects the servers that answer it within a wait time.
// Searches run on the calling thread and report each server as it is found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "contracts/export.h"

class AW_EXPORT CNetSearch {
public:
    // found(address) is called once per server, with its dotted address.
    using Found = std::function<void(const std::string&)>;

    // The most addresses one range search visits (the dialogs allow 255).
    static constexpr std::uint32_t kMaxRange = 256;

    // Decodes item 774's 8-byte buffer: from, then to, each a 32-bit number
    // in this machine's byte order, first octet most significant. False for
    // another length, an empty or reversed range, or one over kMaxRange.
    static bool DecodeRange(const unsigned char* data, std::size_t length, std::uint32_t& from,
                            std::uint32_t& to);

    // Probes every address of from..to on port, up to 64 at a time, each
    // within timeoutMs. Returns the number of servers found.
    static int SearchRange(std::uint32_t from, std::uint32_t to, int port, int timeoutMs,
                           const Found& found);

    // Sends the discovery datagram to broadcast:port and reports every
    // distinct answering address for waitMs. Returns the number found, or
    // -1 when the datagram cannot be sent (logged).
    static int SearchBroadcast(const std::string& broadcast, int port, int waitMs,
                               const Found& found);
};
