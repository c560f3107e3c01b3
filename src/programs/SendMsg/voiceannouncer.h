// CVoiceAnnouncer: the voice announcer. It joins the voice channel and
// places the telephone calls that the warning engine hands it:
//   771  DWORD: the voice line (the position of the modem in the modem
//        list) in bits 8-15, the voice switch in bits 0-7
//   772  one 304-byte voice request (from, telephone number, voice file)
//   773  the announcer ends
//   3024 the channel is idle: the modem's port is released
// Calls are placed one after the other on a worker thread; each ends in one
// record of the warning result log ("Voice" and its result) and a watch-log
// line under "SendMsg.exe".
//
// One announcer runs per channel: it holds a start marker from its start and
// the marker the engine looks for ("Global\\SendMsg") once it has joined,
// so that a request sent after the engine saw the marker is not missed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/channels.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/warnrequest.h"
#include "ovapi/runmarker.h"
#include "ovcomm/ovcomm.h"
#include "ovthread/ovthread.h"
#include "voicecall.h"

struct AnnouncerOptions {
    std::string channel = kVoiceChannelName;
    CVoiceCall::Timing timing;
    int probeReplyMs = 1000;  // each answer awaited while looking for the modem
};

class CVoiceAnnouncer : public COvLMsg {
public:
    enum StartResult { kStarted = 1, kAlreadyRunning = 0, kFailed = -1 };

    explicit CVoiceAnnouncer(const AnnouncerOptions& options);
    // Leaves the channel, then ends the worker (a call in progress is hung
    // up at its next bounded step) and closes the modem's port.
    ~CVoiceAnnouncer() override;

    StartResult Start();
    // Whether item 773 has arrived.
    bool QuitRequested() const { return m_quit.load(); }
    // Waits up to ms for item 773; whether it arrived.
    bool WaitForQuit(int ms);

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    // Calls queued and not yet placed.
    std::size_t Waiting() const;

private:
    class CCallWorker;
    struct Job {
        std::unique_ptr<CWarnRequest> request;  // null: release the modem
        int line = 0;
        int voiceOn = 0;
    };
    void Push(Job job);
    bool Take(Job* job);
    void Place(const Job& job);
    void Release();
    int ModemPort(int line);
    void Record(WORD result, const CWarnRequest& request, const std::string& reason);

    AnnouncerOptions m_options;
    CRunMarker m_startMarker;
    CRunMarker m_readyMarker;
    std::atomic<int> m_line{-1};
    std::atomic<int> m_voiceOn{0};
    std::atomic<bool> m_quit{false};
    std::mutex m_quitLock;
    std::condition_variable m_quitChanged;

    mutable std::mutex m_jobsLock;
    std::condition_variable m_jobsChanged;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<CCallWorker> m_pWorker;

    // The worker's own.
    std::unique_ptr<COvComm> m_pLink;
    int m_linkPort = 0;
    int m_cachedLine = -2;
    int m_cachedPort = 0;
};
