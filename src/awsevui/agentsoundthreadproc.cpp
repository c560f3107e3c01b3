// The agent's sound worker.
#include "awsevui/agentsoundthreadproc.h"

#include <sys/stat.h>

#include <new>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwSevUI";

}  // namespace

CAgentSoundThreadProc::CAgentSoundThreadProc(std::function<bool()> soundOn,
                                             std::function<unsigned()> idleCount)
    : m_soundOn(std::move(soundOn)), m_idleCount(std::move(idleCount)) {}

CAgentSoundThreadProc::~CAgentSoundThreadProc() {
    Stop();
}

int CAgentSoundThreadProc::Create() {
    return CreateThread(1);
}

void CAgentSoundThreadProc::Queue(std::unique_ptr<CWarnRequest> request) {
    if (size_t dropped = m_queue.Push(std::move(request)); dropped > 0) {
        WatchLine(kModule, kWatchWarning, "sound queue full: %zu oldest requests dropped", dropped);
    }
    if (!m_started) {
        m_started = true;
        ResumeThread();
    }
}

void CAgentSoundThreadProc::Stop() {
    m_queue.Clear();
    m_quit.store(true);
    m_queue.Wake();
    ShutdownThread();
}

int CAgentSoundThreadProc::Run() {
    if (m_countdown > 0) {
        --m_countdown;
    } else {
        m_pSender.reset();
        m_holdsPlayer.store(false);
        m_countdown = m_idleCount();
    }
    if (m_quit.load()) {
        return 0;
    }
    if (std::unique_ptr<CWarnRequest> request = m_queue.Take()) {
        if (!m_soundOn()) {
            m_dropped.fetch_add(1);
        } else {
            Play(*request);
        }
        return 1;
    }
    // While a player is held the count must keep running (5 ms passes);
    // without one there is nothing to release, so wait for a request.
    m_queue.WaitForRequest(m_pSender ? 5 : -1);
    return m_quit.load() ? 0 : 1;
}

void CAgentSoundThreadProc::Play(const CWarnRequest& request) {
    if (!m_pSender) {
        m_pSender.reset(new (std::nothrow) COvSoundMsg());
        if (!m_pSender) {
            WatchLine(kModule, kWatchError, "COvSoundMsg instence construct fail!");
            return;
        }
        m_holdsPlayer.store(true);
    }
    const std::string path = request.Text(CWarnRequest::kSoundPath);
    const int count = request.Byte(CWarnRequest::kSoundRepeat);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        WatchLine(kModule, kWatchWarning, "the sound file %s is missing: its warning is not played",
                  LoggedValue(path).c_str());
    }
    const int result = m_pSender->SendMsg(path.c_str(), count);
    m_played.fetch_add(1);
    // The path holds a definition's file name: escaped, it can neither end
    // the line nor forge another.
    WatchLine(kModule, kWatchError, "nCount:%d,nRet :%d:conten:%s \r\n", count, result,
              LoggedValue(path).c_str());
}
