// What the channel segment's files share: the bounds every holder of the
// mutex checks the counters against, and the walk over the store's slots
// in use.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <ctime>

#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/channelsegment.h"

namespace ovmsgeng {

// Sequence numbers from here on are damage, not use: 2^62 groups take
// thousands of years to send, and a count near 2^64 would wrap.
inline constexpr std::uint64_t kSeqLimit = 1ull << 62;

constexpr std::uint64_t SlotBit(std::uint32_t slot) {
    return std::uint64_t{1} << (slot % 64);
}

// The moment ms milliseconds from now on the monotonic clock, as the
// robust mutex's and the futex's timed waits take it.
inline struct timespec MonotonicAfter(int ms) {
    struct timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += ms / 1000;
    at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

inline bool EntryFits(const RingEntry& e) {
    return e.length <= kMaxGroupBytes && e.offset <= kRingBytes &&
           e.length <= kRingBytes - e.offset;
}

}  // namespace ovmsgeng

template <typename Visit>
void CChannelSegment::ForEachUsedSlot(Visit visit) const {
    for (std::uint32_t w = 0; w < ovmsgeng::kStoreSlots / 64; ++w) {
        std::uint64_t word = m_pLayout->header.storeBits[w].load(std::memory_order_acquire);
        while (word != 0) {
            const std::uint32_t slot = w * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
            word &= word - 1;
            visit(slot, m_pLayout->store[slot]);
        }
    }
}
