// CWarnThreadProc: the worker thread of one warning channel. The engine's
// thread queues requests; the worker takes them in order, sends each through
// the channel's sender and records the result. The sender (the modem port,
// the mail client) is released when the channel has been idle for the idle
// count (item 1542) passes, and made again by the next request.
//
// Life: created with its thread held at the gate; Setup runs on the engine's
// thread; the first request queued opens the gate; Stop frees what is
// queued, sets the quit event, ends a send under way (AbortSend) and stops
// the thread. A worker whose sender is stuck in a call that cannot be ended
// is given up on by that stop (Abandoned): its thread still runs in this
// object, which the engine then keeps, and records nothing more.
//
// One pass: count the idle countdown down, at 0 release the sender and
// start it again from the idle count; end on the quit event; take the
// oldest request and process it, or wait (5 ms while a sender is held, so
// that the countdown keeps running; until a request or the quit event when
// none is, as there is nothing to release).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnhost.h"
#include "gwwarn/warnqueue.h"
#include "gwwarn/warnrequest.h"
#include "gwwarn/warnsettings.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CWarnThreadProc : public COvThread {
public:
    // warnType: the channel's `wt_id`.
    CWarnThreadProc(IWarnHost& host, int warnType);
    // Stops the worker (as Stop).
    ~CWarnThreadProc() override;

    // Creates the thread, held at its gate. 1 on success.
    int Create();
    // The channel's set-up with the current settings, on the engine's
    // thread: makes and initialises the sender. 1 on success, 0 when the
    // channel cannot work (the engine then drops the worker).
    virtual int Setup(const WarnSettingsValues& settings) = 0;
    // The watch-log line of a failed Setup.
    virtual const char* InitFailMessage() const = 0;

    // Appends a request (dropping the oldest past the queue's limit) and
    // opens the gate on the first one.
    void Queue(std::unique_ptr<CWarnRequest> request);
    // Frees the queued requests, sets the quit event, ends a send under way
    // and stops the thread.
    void Stop();
    // Whether the last Stop had to give the thread up (see above).
    bool Abandoned() { return IsThreadAbandoned() != 0; }

    int WarnType() const { return m_warnType; }
    int ChannelCode() const;
    std::size_t QueuedCount() const { return m_queue.Size(); }

protected:
    int Run() override;

    // The start of a pass: the idle countdown (the voice channel has its own).
    virtual void CountDown();
    // Processes one request on the worker: the switch check, the countdown,
    // the sender made when missing, then Deliver.
    virtual void Process(const CWarnRequest& request);
    // Sends the request and records its result.
    virtual void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) = 0;
    // Releases the sender (closing its port or connection).
    virtual void ReleaseSender() = 0;
    // On the engine's thread, at Stop: makes a send under way give up at
    // once (the channels whose sender can be ended that way).
    virtual void AbortSend() {}
    virtual bool HoldsSender() const = 0;
    // The line logged when a request arrives while the channel is off
    // (nullptr: none).
    virtual const char* OffMessage() const = 0;
    // Why the sender's last send failed, in words; "" when it does not say.
    virtual std::string FailureReason() const { return ""; }
    // How long a pass waits for a request when none is queued: -1 without
    // limit.
    virtual int IdleWaitMs() const;

    // Records the result and writes its journal line; a failed send's
    // reason is the sender's (FailureReason).
    void Record(WORD result, const CWarnRequest& request);
    // The same with the reason given (a request refused before it was sent).
    void Record(WORD result, const CWarnRequest& request, const std::string& reason);
    void Record(WORD result, const std::string& from, const std::string& text);
    bool Quitting() const { return m_quit.load(); }
    // Waits up to ms for a request or the quit event.
    bool WaitForRequest(int ms) { return m_queue.WaitForRequest(ms); }

    IWarnHost& m_host;
    UINT m_countdown = 0;  // worker thread only, after Setup

private:
    const int m_warnType;
    CWarnQueue m_queue;
    std::atomic<bool> m_quit{false};
    // Held while a result goes to the host; once the thread was given up on,
    // the host may be gone and nothing more is recorded.
    std::mutex m_hostLock;
    bool m_detached = false;
    bool m_started = false;  // engine thread only
};
