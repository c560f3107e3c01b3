// The layout of a channel's shared memory, the same in every process. Any
// change to it changes kLayoutVersion, so that members of different builds
// refuse each other's segments instead of misreading them.
//
//   header   magic (written last), layout version and sizes, the robust
//            process-shared mutex, the sequence numbers, the wake word
//   ring     kRingEntries descriptors of the last groups, by sequence number
//   store    kStoreSlots slots, one per item id: the item's latest value in
//            the item encoding of COvfData (open addressing by id, from the
//            slot of the id's low bits, so that an id family lies in
//            neighbouring slots); which slots are in use is the header's
//            bitmap, so that a reader of the store touches those slots only
//   data     kRingBytes of group bytes the descriptors point into
//
// Everything but the atomics is changed only under the mutex; receivers read
// the ring without it (see CChannelSegment::Read), and a reader that cannot
// get the mutex in time reads the store without it, slot by slot, through
// each slot's version (odd while the slot is being written). A sender that
// is killed part-way leaves a state the next holder of the mutex repairs:
// a group is copied into the ring, then marked pending, then applied to the
// store, then published; a pending group is applied again and published.
// Every holder checks the counters against the layout before it uses them.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "contracts/wintypes.h"

namespace ovmsgeng {

inline constexpr std::uint64_t kMagic = 0x314C4E4843574141ull;  // "AAWCHNL1"
inline constexpr std::uint32_t kLayoutVersion = 4;

// Largest string or buffer value of one item that the store keeps (bytes).
inline constexpr std::uint32_t kMaxValueBytes = 1024;
inline constexpr std::uint32_t kStoreSlots = 4096;
// One encoded item: kind, id, length and the largest value.
inline constexpr std::uint32_t kSlotDataBytes = 1040;
inline constexpr std::uint32_t kRingEntries = 1024;
inline constexpr std::uint32_t kRingBytes = 8u << 20;
// Largest encoded group; the ring holds at least eight of them.
inline constexpr std::uint32_t kMaxGroupBytes = 1u << 20;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert((kStoreSlots & (kStoreSlots - 1)) == 0, "probing masks by the slot count");

struct StoreSlot {
    std::uint32_t id;
    std::uint32_t length;                // bytes of data
    std::atomic<std::uint32_t> version;  // odd while id, length or data change
    BYTE data[kSlotDataBytes];
};

struct RingEntry {
    std::uint64_t seq;  // the sequence number this descriptor describes
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t member;  // sender, so that it skips its own group
    std::uint32_t flags;   // SendMsg's second argument
    std::uint32_t pid;     // the sender's process, as the sender gives it
};

struct alignas(64) ChannelHeader {
    std::atomic<std::uint64_t> magic;
    std::uint32_t layoutVersion;
    std::uint32_t headerBytes;
    std::uint64_t totalBytes;
    std::uint32_t storeSlots;
    std::uint32_t slotDataBytes;
    std::uint32_t ringEntries;
    std::uint32_t ringBytes;

    pthread_mutex_t mutex;

    // Last published sequence number (0: none yet); read without the mutex
    // by waiting members.
    alignas(64) std::atomic<std::uint64_t> published;
    std::atomic<std::uint64_t> oldest;   // oldest sequence number still intact
    std::atomic<std::uint64_t> pending;  // copied but not yet published, 0: none
    std::atomic<std::uint32_t> writeOffset;
    std::atomic<std::uint32_t> storeUsed;  // bits set in storeBits
    std::atomic<std::uint32_t> repairs;    // times a dead holder's state was repaired

    // Futex word, bumped after every publication and by a member that wakes
    // its own engine thread to leave; sleepers counts members waiting on it
    // so that a sender only wakes when someone sleeps (a member killed in
    // its sleep leaves it too high, which costs a wake, never a delivery).
    alignas(64) std::atomic<std::uint32_t> wake;
    std::atomic<std::uint32_t> sleepers;
    std::atomic<std::uint32_t> nextMember;

    // Bit n set: store slot n holds an item (set once its id and data are
    // written, never cleared while the channel lives).
    alignas(64) std::atomic<std::uint64_t> storeBits[kStoreSlots / 64];
};

struct ChannelLayout {
    ChannelHeader header;
    alignas(64) RingEntry ring[kRingEntries];
    alignas(64) StoreSlot store[kStoreSlots];
    // Whole pages, so that a process can let go of the parts it is done with.
    alignas(4096) BYTE data[kRingBytes];
};

static_assert(sizeof(ChannelLayout) <= (16u << 20), "a channel stays within 16 MiB");

}  // namespace ovmsgeng
