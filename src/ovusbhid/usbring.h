// A 4096-byte ring of the USB link (one for tunnelled serial bytes, one for
// raw USB data). When it is full, further bytes are dropped until the reader
// takes some. One thread appends, another takes.
#pragma once

#include <cstddef>
#include <mutex>

#include "contracts/wintypes.h"

class CUsbRing {
public:
    static constexpr std::size_t kSize = 4096;

    // Stores what fits; returns how many bytes were dropped.
    std::size_t Append(const BYTE* data, std::size_t length);
    // Copies up to max bytes (oldest first); returns the count.
    std::size_t Take(BYTE* out, std::size_t max);
    void Clear();

private:
    std::mutex m_mutex;
    BYTE m_bytes[kSize] = {};
    std::size_t m_write = 0;
    std::size_t m_read = 0;
    bool m_full = false;
};
