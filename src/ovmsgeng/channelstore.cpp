// CChannelSegment's latest-value store: one slot per item id, found by open
// addressing, and read under the mutex or, when a holder keeps it too long,
// slot by slot through each slot's version.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "ovmsgeng/channellock.h"
#include "ovmsgeng/channelparts.h"
#include "ovmsgeng/channelsegment.h"
#include "ovmsgeng/enginelog.h"

using namespace ovmsgeng;

namespace {

// Lock-free reads of a slot that a writer is changing: tries before the
// item is left out.
constexpr int kSlotReadTries = 64;

// The ids of one family are consecutive (the settings 1024-1557, the status
// items): from the slot of its low bits, a family fills neighbouring slots,
// and a reader of the store touches as few pages as the items need.
std::uint32_t Hash(UINT id) {
    return id & (kStoreSlots - 1);
}

}  // namespace

int CChannelSegment::FindSlot(UINT id, bool* found) const {
    const StoreSlot* store = m_pLayout->store;
    std::uint32_t start = Hash(id);
    for (std::uint32_t n = 0; n < kStoreSlots; ++n) {
        std::uint32_t i = (start + n) & (kStoreSlots - 1);
        if (!SlotUsed(i)) {
            *found = false;
            return static_cast<int>(i);
        }
        if (store[i].id == id) {
            *found = true;
            return static_cast<int>(i);
        }
    }
    *found = false;
    return -1;
}

bool CChannelSegment::RoomFor(const COvfDataGroup& group) const {
    thread_local std::vector<UINT> fresh;
    fresh.clear();
    for (int i = 0; i < group.GetSize(); ++i) {
        bool found = false;
        if (FindSlot(group.GetID(i), &found) < 0 || !found) {
            fresh.push_back(group.GetID(i));
        }
    }
    if (fresh.empty()) {
        return true;
    }
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    return m_pLayout->header.storeUsed.load() + fresh.size() <= kStoreSlots;
}

void CChannelSegment::ApplyToStore(const COvfDataGroup& group) {
    thread_local std::vector<BYTE> item;
    ChannelHeader& h = m_pLayout->header;
    for (int i = 0; i < group.GetSize(); ++i) {
        const COvfData& data = group.GetAt(i);
        bool found = false;
        int index = FindSlot(data.m_nID, &found);
        if (index < 0) {
            continue;  // RoomFor ruled this out
        }
        item.clear();
        data.Encode(item);
        StoreSlot& slot = m_pLayout->store[index];
        // Odd while it changes, for readers that cannot get the mutex.
        std::uint32_t version = slot.version.load(std::memory_order_relaxed) | 1u;
        slot.version.store(version, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(slot.data, item.data(), item.size());
        slot.length = static_cast<std::uint32_t>(item.size());
        slot.id = data.m_nID;
        slot.version.store(version + 1, std::memory_order_release);
        if (!found) {
            // In use only once it is whole: a reader finds the slot by its bit.
            h.storeBits[index / 64].fetch_or(SlotBit(index), std::memory_order_release);
            h.storeUsed.fetch_add(1);
        }
    }
}

std::uint32_t CChannelSegment::CountUsed() const {
    std::uint32_t used = 0;
    for (const auto& word : m_pLayout->header.storeBits) {
        used += static_cast<std::uint32_t>(std::popcount(word.load(std::memory_order_acquire)));
    }
    return used;
}

bool CChannelSegment::SlotUsed(std::uint32_t slot) const {
    const std::uint64_t word =
        m_pLayout->header.storeBits[slot / 64].load(std::memory_order_acquire);
    return (word & SlotBit(slot)) != 0;
}

bool CChannelSegment::CopyStoreUnlocked(std::vector<BYTE>& bytes,
                                        std::vector<std::pair<std::size_t, std::size_t>>& items,
                                        std::size_t* unreadable) const {
    *unreadable = 0;
    ForEachUsedSlot([&](std::uint32_t, const StoreSlot& slot) {
        bool copied = false;
        for (int attempt = 0; attempt < kSlotReadTries && !copied; ++attempt) {
            std::uint32_t before = slot.version.load(std::memory_order_acquire);
            std::uint32_t length = slot.length;
            if ((before & 1u) != 0 || length > kSlotDataBytes) {
                std::this_thread::yield();
                continue;
            }
            std::size_t at = bytes.size();
            bytes.insert(bytes.end(), slot.data, slot.data + length);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.version.load(std::memory_order_relaxed) == before) {
                items.emplace_back(at, length);
                copied = true;
            } else {
                bytes.resize(at);
            }
        }
        *unreadable += copied ? 0 : 1;
    });
    return true;
}

bool CChannelSegment::ReadStore(COvfDataGroup& out) {
    out.RemoveAll();
    if (m_pLayout == nullptr) {
        return false;
    }
    thread_local std::vector<BYTE> bytes;
    thread_local std::vector<std::pair<std::size_t, std::size_t>> items;
    bytes.clear();
    items.clear();
    std::size_t unreadable = 0;
    {
        CLock lock(*this);
        if (lock) {
            ForEachUsedSlot([&](std::uint32_t, const StoreSlot& slot) {
                if (slot.length <= kSlotDataBytes) {
                    items.emplace_back(bytes.size(), slot.length);
                    bytes.insert(bytes.end(), slot.data, slot.data + slot.length);
                }
            });
        } else if (lock.TimedOut()) {
            // The values are still there: a program that must act (the
            // shutdown sequence) reads them rather than nothing.
            if (!lock.Again()) {
                Log(kWatchError,
                    "channel %s: %s holds its lock for more than %d ms; reading the store "
                    "without it",
                    m_name.c_str(), lock.Holder().c_str(), kLockWaitMs);
            }
            CopyStoreUnlocked(bytes, items, &unreadable);
        } else {
            return false;
        }
    }
    std::vector<COvfData> decoded(items.size());
    std::size_t kept = 0;
    for (const auto& [offset, length] : items) {
        if (decoded[kept].Decode(bytes.data() + offset, length) == length) {
            ++kept;
        }
    }
    unreadable += items.size() - kept;
    decoded.resize(kept);
    std::sort(decoded.begin(), decoded.end(),
              [](const COvfData& a, const COvfData& b) { return a.m_nID < b.m_nID; });
    for (const COvfData& item : decoded) {
        out.Add(item);
    }
    if (unreadable != 0) {
        Log(kWatchError, "channel %s: %zu stored items unreadable; skipped", m_name.c_str(),
            unreadable);
    }
    return true;
}
