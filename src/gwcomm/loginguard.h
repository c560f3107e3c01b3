// CLoginGuard: slows down whoever guesses the network UPS server's access
// code, by address. After each wrong password an address waits before the
// server judges its next one, from firstDelayMs and twice as long after each
// further failure, up to maxDelayMs; after blockAfter wrong passwords in a
// row the address is blocked for blockMs (its connections are refused). A
// right password starts its count again, and so does a stretch of blockMs
// without a failure. Every rule takes the time as an argument, so that tests
// run it on a clock of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "contracts/export.h"
#include "gwcomm/netsocket.h"

class AW_EXPORT CLoginGuard {
public:
    struct Limits {
        int firstDelayMs = 1000;
        int maxDelayMs = 30000;
        int blockAfter = 10;  // 0: never blocked
        int blockMs = 600000;
    };

    explicit CLoginGuard(const Limits& limits);

    // Whether connections from peer are refused at now.
    bool Blocked(const NetAddress& peer, std::int64_t now) const;
    // When the next password from peer may be judged; at or before now: at once.
    std::int64_t NextTry(const NetAddress& peer) const;
    // A wrong password from peer at now. true when it begins a block.
    bool Failed(const NetAddress& peer, std::int64_t now);
    // A right one.
    void Succeeded(const NetAddress& peer);

    // Addresses with failures on record (bounded, see kMaxRecords).
    std::size_t Tracked() const { return m_records.size(); }
    const Limits& GetLimits() const { return m_limits; }

    // Records kept at most: the oldest of those not blocked go first.
    static constexpr std::size_t kMaxRecords = 65536;

private:
    struct Record {
        int failures = 0;
        std::int64_t last = 0;          // the last failure
        std::int64_t nextTry = 0;       // the next password is judged from then
        std::int64_t blockedUntil = 0;  // refused until then
    };
    void MakeRoom(std::int64_t now);

    Limits m_limits;
    std::unordered_map<NetAddress, Record, NetAddressHash> m_records;
};
