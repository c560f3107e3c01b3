// CChannelSegment: a process's view of a channel's shared memory (layout in
// channellayout.h), shared by the process's members of the channel (Share):
// opening or creating it, the latest-value store, the ring of recent groups,
// and waiting for new ones. Every operation that changes
// the channel, and reading the store, holds the robust mutex; a holder that
// died is repaired by the next one. No member waits for the mutex longer
// than kLockWaitMs: one that another process holds longer (stopped, hung)
// is reported with that process's id, and the caller goes on. Reading the
// ring takes no lock, so that receivers never hold up senders. Failures are
// written to the watch log.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"
#include "ovmsgeng/channellayout.h"

class CChannelSegment {
public:
    // Groups copied out of the ring by Read.
    struct Piece {
        std::size_t offset;  // into bytes
        std::size_t length;
        UINT flags;
        unsigned pid;  // the sender's process, as its member wrote it
    };
    struct Batch {
        std::vector<BYTE> bytes;
        std::vector<Piece> pieces;
        // Groups overwritten before they were read, the sender's own among
        // them: always the sequence numbers just after the last passed in.
        std::uint64_t lost = 0;
    };

    CChannelSegment() = default;
    ~CChannelSegment();
    CChannelSegment(const CChannelSegment&) = delete;
    CChannelSegment& operator=(const CChannelSegment&) = delete;

    // How long a member waits for the channel's mutex (ms).
    static constexpr int kLockWaitMs = 1000;

    // Joins the channel's segment, creating and initialising it when no one
    // has, and emptying it when every member that used it has ended without
    // leaving. false (logged) on no access, a segment of another layout or
    // size that members still use, anything under the channel's name that a
    // user outside the channel made or that is no plain file (judged before
    // anything it holds is waited on; root puts a new channel in its place
    // in one step), or a segment whose initialisation does not finish
    // within 2 s.
    bool Open(const char* channel);
    // Leaves; the last member to leave removes the segment.
    void Close();

    // The process's view of the channel, opened (as Open does) by the first
    // of its members and shared by the others, so that a process maps a
    // channel once however many members it has; it leaves with the last of
    // them. A new view is opened instead when the one the process has no
    // longer stands under the channel's name or has another layout now.
    // null (logged) when opening fails.
    static std::shared_ptr<CChannelSegment> Share(const char* channel);

    // A member id no other member of the channel has.
    std::uint32_t NewMember();
    // Stores every item, then publishes the group as sent by member. 1 on
    // success; 0 (logged, nothing stored) when an item's value is longer than
    // kMaxValueBytes, the encoded group longer than kMaxGroupBytes, the
    // store has no slot left for a new id, or another process holds the
    // mutex for longer than kLockWaitMs (at once while the same one still
    // holds it after such a wait). On success *seq (when given) is the
    // group's sequence number.
    int Append(const COvfDataGroup& group, std::uint32_t member, UINT flags,
               std::uint64_t* seq = nullptr);
    // The latest value of every stored id, one item per id, by rising id.
    // When another process holds the mutex too long, the slots are read
    // without it: then a group being stored may show in part, and an item
    // that its stopped writer left half written is missing.
    bool ReadStore(COvfDataGroup& out);

    // The last published sequence number.
    std::uint64_t Published() const;
    // Copies up to maxGroups groups after last that member did not send, and
    // moves last past the groups it looked at.
    bool Read(std::uint64_t& last, std::uint32_t member, std::size_t maxGroups, Batch& batch);
    // Publishes a group that a sender which died left pending.
    void RepairIfAbandoned();
    // Sleeps until a group other than last is the last published, stop is
    // set and WakeMember(member) is called, or a spurious wake; with
    // limitMs > 0 for at most that long. false when the limit ran out.
    bool Wait(std::uint64_t last, std::uint32_t member, const std::atomic<bool>& stop,
              int limitMs = 0);
    // Wakes every member waiting on the channel.
    void WakeAll();
    // Wakes the engine thread of member (and no other member's, but for
    // those that share its bit of the wake mask).
    void WakeMember(std::uint32_t member);

    // Times a dead holder's state was repaired (for tests).
    std::uint32_t Repairs() const;

private:
    enum class Attach { kJoined, kRefused, kRetry };
    class CLock;

    Attach AttachTo(int fd);
    bool Initialise(int fd, bool wasUsed);
    bool Validate();
    bool SameObject(int fd) const;
    // Whether this open view may serve another member: still the object
    // under the name, and of this layout.
    bool StillShared() const;
    void Repair();
    void RepairPending();
    void ResetRing(std::uint64_t published);
    std::uint32_t CountUsed() const;
    bool SlotUsed(std::uint32_t slot) const;
    // Calls visit(index, StoreSlot&) for every slot in use, by rising index.
    template <typename Visit>
    void ForEachUsedSlot(Visit visit) const;
    std::string CheckHeader();
    bool CopyStoreUnlocked(std::vector<BYTE>& bytes,
                           std::vector<std::pair<std::size_t, std::size_t>>& items,
                           std::size_t* unreadable) const;
    int FindSlot(UINT id, bool* found) const;
    bool RoomFor(const COvfDataGroup& group) const;
    void ApplyToStore(const COvfDataGroup& group);
    std::uint64_t Publish(const COvfDataGroup& group, const std::vector<BYTE>& bytes,
                          std::uint32_t member, UINT flags);
    void ReleaseRingBehind(std::uint32_t offset);

    std::string m_name;
    std::string m_path;  // the object in /dev/shm
    int m_fd = -1;
    ovmsgeng::ChannelLayout* m_pLayout = nullptr;
    // The thread that held the mutex past the last bounded wait (0: none):
    // while it still holds it, callers fail at once instead of waiting again.
    std::atomic<int> m_wedgedBy{0};
    // The part of the ring this process last read or wrote (see
    // ReleaseRingBehind).
    std::atomic<std::uint32_t> m_ringPart{0};
};
