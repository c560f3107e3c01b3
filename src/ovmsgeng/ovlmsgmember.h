// COvLMsgMember: what a joined COvLMsg owns: its view of the channel and the
// engine thread that delivers the groups other members send.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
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
    // After a burst of groups and a quiet while: the batch's buffer shrinks
    // and the process's free memory goes back to the system.
    void ReleaseBigBuffers();
    std::uint64_t OwnAmongLost(std::uint64_t from, std::uint64_t lost);

    // Consecutive sequence numbers of groups this member sent.
    struct OwnRun {
        std::uint64_t first;
        std::uint64_t last;
    };

    COvLMsg* m_pOwner;
    // The process's view of the channel, shared with its other members.
    std::shared_ptr<CChannelSegment> m_segment;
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
    std::uint64_t m_deliveredBytes = 0;  // since the last ReleaseBigBuffers
    COvfDataGroup m_group;
};
