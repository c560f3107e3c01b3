// The 4096-byte receive ring of a serial link. One thread appends, another
// takes. When more than 4096 bytes arrive unread the oldest are overwritten,
// so the last 4096 stay readable; the writer never moves the reader's index,
// the reader skips what was overwritten when it next takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "contracts/wintypes.h"

class CComRing {
public:
    static constexpr std::size_t kSize = 4096;

    // Stores the bytes; returns how many unread bytes this overwrote.
    std::size_t Append(const BYTE* data, std::size_t length);
    // Copies up to max unread bytes (oldest first); returns the count.
    std::size_t Take(BYTE* out, std::size_t max);
    // Waits up to ms milliseconds for unread bytes; true when there are some.
    bool WaitForData(int ms);
    std::size_t Available() const;
    void Clear();

private:
    std::size_t AvailableLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    BYTE m_bytes[kSize] = {};
    // Running counts of bytes written and read; index = count % kSize.
    std::uint64_t m_written = 0;
    std::uint64_t m_read = 0;
};
