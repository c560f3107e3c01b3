// CAgentSoundThreadProc: the session agent's sound worker (the agent's
// CSoundThreadProc): plays the sound warnings of events on the user's
// desktop through COvSoundMsg, one after the other. The queue keeps at most
// 20 requests (a new one past that drops the oldest so that 19 remain
// before it is added). Each pass counts the idle count down and, at 0,
// releases the player and starts the count again from item 1542; a request
// that comes while the sound switch is off is dropped. Unlike the warning
// engine's worker it records nothing in the result log: the agent only
// plays.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "contracts/export.h"
#include "gwwarn/warnqueue.h"
#include "gwwarn/warnrequest.h"
#include "ovthread/ovthread.h"
#include "ovwarn/ovsoundmsg.h"

class AW_EXPORT CAgentSoundThreadProc : public COvThread {
public:
    // soundOn: the sound switch (item 1089) now; idleCount: item 1542 now.
    CAgentSoundThreadProc(std::function<bool()> soundOn, std::function<unsigned()> idleCount);
    ~CAgentSoundThreadProc() override;

    // Starts the worker, held until the first request. 1 on success.
    int Create();
    void Queue(std::unique_ptr<CWarnRequest> request);
    // Frees what is queued and stops the worker.
    void Stop();

    size_t QueuedCount() const { return m_queue.Size(); }
    // How many requests were played (whatever the result) and dropped, for
    // the agent's log and for tests.
    int PlayedCount() const { return m_played.load(); }
    int DroppedCount() const { return m_dropped.load(); }
    bool HoldsPlayer() const { return m_holdsPlayer.load(); }

protected:
    int Run() override;

private:
    void Play(const CWarnRequest& request);

    std::function<bool()> m_soundOn;
    std::function<unsigned()> m_idleCount;
    CWarnQueue m_queue;
    std::unique_ptr<COvSoundMsg> m_pSender;  // worker thread only
    unsigned m_countdown = 0;                // worker thread only
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_holdsPlayer{false};
    std::atomic<int> m_played{0};
    std::atomic<int> m_dropped{0};
    bool m_started = false;
};
