// The channel worker's loop.
#include "gwwarn/warnthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnjournal.h"
#include "gwwarn/warnresultlog.h"

CWarnThreadProc::CWarnThreadProc(IWarnHost& host, int warnType)
    : m_host(host), m_warnType(warnType) {}

CWarnThreadProc::~CWarnThreadProc() {
    Stop();
}

int CWarnThreadProc::Create() {
    return CreateThread(1);
}

int CWarnThreadProc::ChannelCode() const {
    return ChannelCodeOf(m_warnType);
}

void CWarnThreadProc::Queue(std::unique_ptr<CWarnRequest> request) {
    if (std::size_t dropped = m_queue.Push(std::move(request)); dropped > 0) {
        WatchLine(kGwWarnModule, kWatchWarning, "%s queue full: %zu oldest requests dropped",
                  ChannelName(ChannelCode()), dropped);
    }
    // A thread resumed once runs on its own; opening the gate again would
    // only cost the gate's pause on the engine's thread.
    if (!m_started) {
        m_started = true;
        ResumeThread();
    }
}

void CWarnThreadProc::Stop() {
    m_queue.Clear();
    m_quit.store(true);
    m_queue.Wake();
    AbortSend();
    ShutdownThread();
    if (Abandoned()) {
        std::lock_guard<std::mutex> lock(m_hostLock);
        m_detached = true;
    }
}

void CWarnThreadProc::CountDown() {
    if (m_countdown > 0) {
        --m_countdown;
    } else {
        ReleaseSender();
        m_countdown = m_host.Settings().idleCount;
    }
}

int CWarnThreadProc::IdleWaitMs() const {
    return HoldsSender() ? 5 : -1;
}

int CWarnThreadProc::Run() {
    CountDown();
    if (m_quit.load()) {
        return 0;
    }
    if (std::unique_ptr<CWarnRequest> request = m_queue.Take()) {
        Process(*request);
        return 1;
    }
    m_queue.WaitForRequest(IdleWaitMs());
    return m_quit.load() ? 0 : 1;
}

void CWarnThreadProc::Process(const CWarnRequest& request) {
    const WarnSettingsValues settings = m_host.Settings();
    if (!settings.ChannelOn(m_warnType)) {
        Record(CWarnResultLog::kInvalidData, request.From(), request.RecordText());
        std::string to;
        std::string what;
        DescribeWarnRequest(request, &to, &what);
        TellWarnJournalSwitchedOff(request.Type(), request.Event(), to, what);
        if (const char* message = OffMessage()) {
            WatchLine(kGwWarnModule, kWatchWarning, "%s", message);
        }
        return;
    }
    m_countdown = settings.idleCount;
    if (!HoldsSender()) {
        Setup(settings);
    }
    Deliver(request, settings);
}

void CWarnThreadProc::Record(WORD result, const CWarnRequest& request) {
    Record(result, request,
           result == CWarnResultLog::kSent || result == CWarnResultLog::kInvalidData
               ? std::string()
               : FailureReason());
}

void CWarnThreadProc::Record(WORD result, const CWarnRequest& request, const std::string& reason) {
    Record(result, request.From(), request.RecordText());
    std::string to;
    std::string what;
    DescribeWarnRequest(request, &to, &what);
    TellWarnJournal(request.Type(), request.Event(), result, to, what, reason);
}

void CWarnThreadProc::Record(WORD result, const std::string& from, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_hostLock);
    if (!m_detached) {
        m_host.RecordResult(ChannelCode(), result, from, text);
    }
}
