// CChannelSegment's ring of recent groups: publishing a group, reading the
// groups after a member's place without a lock, and sleeping and waking on
// the channel's futex word.
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "ovmsgeng/channellock.h"
#include "ovmsgeng/channelparts.h"
#include "ovmsgeng/channelsegment.h"
#include "ovmsgeng/enginelog.h"

using namespace ovmsgeng;

namespace {

// The ring's bytes in parts: a process keeps the part it reads or writes and
// the one before mapped, and lets go of the others (ReleaseRingBehind).
constexpr std::uint32_t kRingPartBytes = 128u << 10;
static_assert(kRingBytes % kRingPartBytes == 0 && kRingBytes / kRingPartBytes >= 4);
static_assert(kRingPartBytes % 4096 == 0, "parts are whole pages");

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value,
           const struct timespec* timeout, std::uint32_t bits = FUTEX_BITSET_MATCH_ANY) {
    // Shared (not private) futex operations: the word lives in memory that
    // other processes map at other addresses.
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr,
                   bits);
}

// A member's bit of the wake mask: a leaving member wakes its own engine
// thread without waking every other member of the channel.
std::uint32_t MemberBit(std::uint32_t member) {
    return 1u << (member % 32);
}

bool Overlaps(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
    return a < b + bLength && b < a + aLength;
}

}  // namespace

std::uint64_t CChannelSegment::Published() const {
    return m_pLayout->header.published.load(std::memory_order_acquire);
}

int CChannelSegment::Append(const COvfDataGroup& group, std::uint32_t member, UINT flags,
                            std::uint64_t* seq) {
    if (m_pLayout == nullptr) {
        return 0;
    }
    for (int i = 0; i < group.GetSize(); ++i) {
        std::size_t size = group.GetAt(i).PayloadSize();
        if (size > kMaxValueBytes) {
            Log(kWatchWarning, "channel %s: item %u holds %zu bytes, more than %u; group refused",
                m_name.c_str(), group.GetID(i), size, kMaxValueBytes);
            return 0;
        }
    }
    thread_local std::vector<BYTE> bytes;
    bytes.clear();
    group.Encode(bytes);
    if (bytes.size() > kMaxGroupBytes) {
        Log(kWatchWarning, "channel %s: group of %zu bytes, more than %u; refused", m_name.c_str(),
            bytes.size(), kMaxGroupBytes);
        return 0;
    }
    bool full = false;
    {
        CLock lock(*this);
        if (!lock) {
            if (lock.TimedOut()) {
                Log(kWatchError,
                    "channel %s: %s holds its lock for more than %d ms; a group of %d items "
                    "is lost",
                    m_name.c_str(), lock.Holder().c_str(), kLockWaitMs, group.GetSize());
            }
            return 0;
        }
        full = !RoomFor(group);
        if (full && CountUsed() != m_pLayout->header.storeUsed.load()) {
            m_pLayout->header.storeUsed.store(CountUsed());  // a count gone wrong
            full = !RoomFor(group);
        }
        if (!full) {
            std::uint64_t published = Publish(group, bytes, member, flags);
            if (seq != nullptr) {
                *seq = published;
            }
        }
    }
    if (full) {
        Log(kWatchWarning, "channel %s: the store holds %u ids, no room for new ones; refused",
            m_name.c_str(), kStoreSlots);
        return 0;
    }
    WakeAll();
    return 1;
}

std::uint64_t CChannelSegment::Publish(const COvfDataGroup& group, const std::vector<BYTE>& bytes,
                                       std::uint32_t member, UINT flags) {
    // CheckHeader has put every counter in range: writeOffset within the
    // ring, published below kSeqLimit, at most kRingEntries groups kept.
    ChannelHeader& h = m_pLayout->header;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    const std::uint64_t published = h.published.load(std::memory_order_relaxed);
    const std::uint64_t seq = published + 1;
    const std::uint32_t end = h.writeOffset.load(std::memory_order_relaxed);
    const bool wrapped = end + length > kRingBytes;
    const std::uint32_t offset = wrapped ? 0 : end;
    // Drop, oldest first, every group whose bytes or descriptor this one
    // reuses; when it wraps, the groups it skips at the end are older than
    // those it overwrites and go first. A damaged descriptor goes too: where
    // its bytes lie is not known.
    std::uint64_t oldest = h.oldest.load(std::memory_order_relaxed);
    for (std::uint32_t n = 0; oldest <= published && n <= kRingEntries; ++n) {
        const RingEntry& e = m_pLayout->ring[oldest % kRingEntries];
        bool drop = seq - oldest >= kRingEntries || e.seq != oldest || !EntryFits(e) ||
                    (wrapped && e.offset >= end) || Overlaps(e.offset, e.length, offset, length);
        if (!drop) {
            break;
        }
        ++oldest;
    }
    h.oldest.store(oldest, std::memory_order_relaxed);
    // Readers copy without the lock: "oldest" must be visible before any of
    // the bytes it gives up are overwritten.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(m_pLayout->data + offset, bytes.data(), length);
    RingEntry& e = m_pLayout->ring[seq % kRingEntries];
    e.seq = seq;
    e.offset = offset;
    e.length = length;
    e.member = member;
    e.flags = flags;
    e.pid = static_cast<std::uint32_t>(getpid());
    // From here on the group is complete in the ring: a sender that dies
    // leaves it pending, and the repair applies and publishes it.
    h.pending.store(seq, std::memory_order_release);
    ApplyToStore(group);
    h.writeOffset.store(offset + length, std::memory_order_release);
    h.published.store(seq, std::memory_order_release);
    h.pending.store(0, std::memory_order_release);
    ReleaseRingBehind(offset + length);
    return seq;
}

void CChannelSegment::ReleaseRingBehind(std::uint32_t offset) {
    // Every page of the ring a process has read or written stays mapped in
    // it, and counts in its memory, until it lets go: left alone, a service
    // that has seen the ring go round once holds all of it. Letting go costs
    // nothing but a fault should the page be read again: the bytes stay in
    // the channel.
    constexpr std::uint32_t kParts = kRingBytes / kRingPartBytes;
    const std::uint32_t part = std::min(offset, kRingBytes - 1) / kRingPartBytes;
    const std::uint32_t before = m_ringPart.exchange(part, std::memory_order_relaxed);
    if (before == part || m_pLayout == nullptr) {
        return;
    }
    // Kept: this part and the one before it. Released: the parts after this
    // one up to the end, and from the start up to the one before, round the
    // ring.
    const std::uint32_t keepFrom = (part + kParts - 1) % kParts;
    BYTE* data = m_pLayout->data;
    auto release = [data](std::uint32_t from, std::uint32_t to) {
        if (to > from) {
            madvise(data + static_cast<std::size_t>(from) * kRingPartBytes,
                    static_cast<std::size_t>(to - from) * kRingPartBytes, MADV_DONTNEED);
        }
    };
    if (keepFrom < part) {
        release(0, keepFrom);
        release(part + 1, kParts);
    } else {  // part 0: the part before it is the last
        release(part + 1, keepFrom);
    }
}

bool CChannelSegment::Read(std::uint64_t& last, std::uint32_t member, std::size_t maxGroups,
                           Batch& batch) {
    batch.bytes.clear();
    batch.pieces.clear();
    batch.lost = 0;
    if (m_pLayout == nullptr) {
        return false;
    }
    // Readers take no lock. A sender moves "oldest" past every group before
    // it reuses that group's bytes or descriptor, so a copy is known good
    // when "oldest" has not passed it once the copy is done; a torn
    // descriptor is caught by its bounds before anything is read through it.
    // Counters that a reader cannot repair are clamped to what the ring can
    // hold, so that no reader loops over more than the ring.
    const ChannelHeader& h = m_pLayout->header;
    const std::uint64_t published = h.published.load(std::memory_order_acquire);
    std::uint64_t oldest = std::min(h.oldest.load(std::memory_order_acquire), published + 1);
    if (published > kRingEntries) {
        oldest = std::max(oldest, published - kRingEntries + 1);
    }
    if (last > published) {
        last = 0;  // the numbering started again (a repaired channel)
    }
    if (last + 1 < oldest) {
        batch.lost += oldest - 1 - last;
        last = oldest - 1;
    }
    thread_local std::vector<std::uint64_t> seqs;
    seqs.clear();
    std::uint64_t seq = last;
    std::uint64_t damaged = 0;
    std::uint32_t readUpTo = 0;
    while (seq < published && batch.pieces.size() < maxGroups) {
        ++seq;
        RingEntry e;
        std::memcpy(&e, &m_pLayout->ring[seq % kRingEntries], sizeof e);
        if (e.seq != seq || !EntryFits(e)) {
            ++damaged;  // unless overwritten meanwhile: checked below
            continue;
        }
        if (e.member == member) {
            continue;
        }
        batch.pieces.push_back({batch.bytes.size(), e.length, e.flags, e.pid});
        seqs.push_back(seq);
        batch.bytes.insert(batch.bytes.end(), m_pLayout->data + e.offset,
                           m_pLayout->data + e.offset + e.length);
        readUpTo = e.offset + e.length;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    oldest = h.oldest.load(std::memory_order_relaxed);
    if (oldest > last + 1) {
        // Overtaken while copying: what the sender reused is lost.
        std::size_t keep = 0;
        while (keep < seqs.size() && seqs[keep] < oldest) {
            ++keep;
        }
        std::uint64_t overtaken = std::min(oldest - 1, seq) - last;
        batch.lost += overtaken;
        damaged = 0;
        batch.pieces.erase(batch.pieces.begin(), batch.pieces.begin() + static_cast<long>(keep));
    }
    last = seq;
    if (readUpTo != 0) {
        ReleaseRingBehind(readUpTo);
    }
    if (damaged != 0) {
        Log(kWatchError, "channel %s: %llu ring entries damaged; skipped", m_name.c_str(),
            static_cast<unsigned long long>(damaged));
    }
    return true;
}

bool CChannelSegment::Wait(std::uint64_t last, std::uint32_t member, const std::atomic<bool>& stop,
                           int limitMs) {
    // Without a limit an idle member costs nothing. Every publication bumps
    // the word before it wakes, and a leaving member bumps it before it
    // wakes its own thread, so neither is missed between the check and the
    // sleep.
    ChannelHeader& h = m_pLayout->header;
    // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock.
    const struct timespec until = limitMs > 0 ? MonotonicAfter(limitMs) : timespec{};
    bool woken = true;
    h.sleepers.fetch_add(1);
    std::uint32_t word = h.wake.load();
    if (h.published.load() == last && !stop.load()) {
        woken = Futex(&h.wake, FUTEX_WAIT_BITSET, word, limitMs > 0 ? &until : nullptr,
                      MemberBit(member)) == 0 ||
                errno != ETIMEDOUT;
    }
    h.sleepers.fetch_sub(1);
    return woken;
}

void CChannelSegment::WakeAll() {
    ChannelHeader& h = m_pLayout->header;
    h.wake.fetch_add(1);
    if (h.sleepers.load() != 0) {
        Futex(&h.wake, FUTEX_WAKE, INT_MAX, nullptr);
    }
}

void CChannelSegment::WakeMember(std::uint32_t member) {
    if (m_pLayout == nullptr) {
        return;
    }
    ChannelHeader& h = m_pLayout->header;
    h.wake.fetch_add(1);
    Futex(&h.wake, FUTEX_WAKE_BITSET, INT_MAX, nullptr, MemberBit(member));
}
