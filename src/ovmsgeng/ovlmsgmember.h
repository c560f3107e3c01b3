// COvLMsgMember: what a joined COvLMsg owns: its view of the channel and the
// engine thread that delivers the groups other members send.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"
#include "ovmsgeng/channelsegment.h"
#include "ovthread/ovthread.h"

class COvLMsg;

class COvLMsgMember : public COvThread {
public:
    explicit COvLMsgMember(COvLMsg* owner);
    ~COvLMsgMember() override;

    // Opens the channel; the engine thread starts with Start.
    bool Join(const char* name);
    bool Start();
    // Stops the engine thread; false when called on the engine thread itself
    // (then only the stop is requested). Send and GetData still work.
    bool StopThread();
    // Stops the engine thread and leaves the channel. false when called on
    // the engine thread itself (then only the stop is requested).
    bool Leave();

    int Send(const COvfDataGroup& group, UINT flags);
    int GetData(COvfDataGroup& out);

protected:
    int Run() override;

private:
    bool Deliver();
    bool SpinForNews();
    std::uint64_t OwnAmongLost(std::uint64_t from, std::uint64_t lost);

    // Consecutive sequence numbers of groups this member sent.
    struct OwnRun {
        std::uint64_t first;
        std::uint64_t last;
    };

    COvLMsg* m_pOwner;
    CChannelSegment m_segment;
    std::uint32_t m_member = 0;
    std::uint64_t m_last = 0;  // last sequence number looked at
    // The member's own groups after m_last: the ring may drop them before
    // the engine thread passes them, and they are no loss to this member.
    // Send holds m_ownMutex across the append, so that a group the engine
    // thread sees published is already listed here.
    std::mutex m_ownMutex;
    std::deque<OwnRun> m_own;
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    CChannelSegment::Batch m_batch;
    COvfDataGroup m_group;
};
