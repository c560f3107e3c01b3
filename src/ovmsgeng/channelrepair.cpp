// CChannelSegment's repair: what a holder of the mutex that died left half
// done, and counters that a stray write or a broken member put out of range.
#include <algorithm>
#include <atomic>
#include <string>

#include "ovmsgeng/channellock.h"
#include "ovmsgeng/channelparts.h"
#include "ovmsgeng/channelsegment.h"

using namespace ovmsgeng;

std::uint32_t CChannelSegment::Repairs() const {
    return m_pLayout->header.repairs.load();
}

void CChannelSegment::RepairPending() {
    ChannelHeader& h = m_pLayout->header;
    std::uint64_t published = h.published.load();
    std::uint64_t pending = h.pending.load();
    if (pending != 0 && pending == published + 1 && pending < kSeqLimit) {
        const RingEntry& e = m_pLayout->ring[pending % kRingEntries];
        COvfDataGroup group;
        if (e.seq == pending && EntryFits(e) &&
            group.Decode(m_pLayout->data + e.offset, e.length)) {
            ApplyToStore(group);
            h.writeOffset.store(e.offset + e.length);
            h.published.store(pending, std::memory_order_release);
        }
    }
    h.pending.store(0);
}

void CChannelSegment::Repair() {
    RepairPending();
    // A writer that died inside a slot left its version odd; the pending
    // group, applied again above, rewrote that slot whole where it could.
    // A slot not yet in use is written afresh by the next writer that takes it.
    ForEachUsedSlot([](std::uint32_t, StoreSlot& slot) {
        std::uint32_t version = slot.version.load();
        if ((version & 1u) != 0) {
            slot.version.store(version + 1);
        }
    });
    m_pLayout->header.storeUsed.store(CountUsed());
    m_pLayout->header.repairs.fetch_add(1);
    // Members sleeping on a group that the dead sender never announced.
    m_pLayout->header.wake.fetch_add(1);
}

void CChannelSegment::ResetRing(std::uint64_t published) {
    ChannelHeader& h = m_pLayout->header;
    h.published.store(published, std::memory_order_release);
    h.oldest.store(published + 1);
    h.writeOffset.store(0);
    h.pending.store(0);
}

std::string CChannelSegment::CheckHeader() {
    // Members trust each other's code, not each other's memory: a stray
    // write or a member of a broken build must not make a sender write past
    // the mapping or loop for ever under the mutex.
    ChannelHeader& h = m_pLayout->header;
    std::string damage;
    auto note = [&damage](const char* what) {
        damage += damage.empty() ? what : std::string(", ") + what;
    };
    std::uint64_t published = h.published.load(std::memory_order_relaxed);
    if (published >= kSeqLimit) {
        // The last group truly published still has its descriptor: numbering
        // goes on after it, so that every reader's place stays behind the
        // next group (one that read the damaged count starts again below).
        note("published");
        published = 0;
        for (const RingEntry& e : m_pLayout->ring) {
            if (e.seq < kSeqLimit && e.seq > published) {
                published = e.seq;
            }
        }
        ResetRing(published);
    }
    if (h.pending.load(std::memory_order_relaxed) != 0) {
        note("pending");  // no holder died, yet a group is half published
        RepairPending();
        published = h.published.load(std::memory_order_relaxed);
    }
    std::uint64_t oldest = h.oldest.load(std::memory_order_relaxed);
    if (oldest == 0 || oldest > published + 1 || published + 1 - oldest > kRingEntries) {
        note("oldest");
        h.oldest.store(published + 1);
    }
    if (h.writeOffset.load(std::memory_order_relaxed) > kRingBytes) {
        note("writeOffset");
        h.writeOffset.store(0);
        h.oldest.store(published + 1);
    }
    if (h.storeUsed.load(std::memory_order_relaxed) != CountUsed()) {
        // A bit of a slot that holds nothing (no item encodes to 0 bytes)
        // is damage; the count follows the bits that remain.
        note("storeUsed");
        ForEachUsedSlot([&h](std::uint32_t index, StoreSlot& slot) {
            if (slot.length == 0 || slot.length > kSlotDataBytes) {
                h.storeBits[index / 64].fetch_and(~SlotBit(index));
            }
        });
        h.storeUsed.store(CountUsed());
    }
    return damage;
}

void CChannelSegment::RepairIfAbandoned() {
    // A sender that died after it copied its group leaves it pending until
    // someone takes the mutex; a woken member does that.
    if (m_pLayout != nullptr && m_pLayout->header.pending.load() != 0) {
        CLock lock(*this);
    }
}
