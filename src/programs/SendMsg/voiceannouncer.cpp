// The voice announcer: requests from the voice channel, calls on a worker.
#include "voiceannouncer.h"

#include <chrono>

#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovcomm/modemlist.h"
#include "ovsms/phonenumber.h"

namespace {

const char* const kModule = "SendMsg.exe";
constexpr const char* kStartMarker = "Global\\SendMsgStart";
constexpr int kModemBaud = 115200;
constexpr int kNoLine = 0xff;  // the settings' -1: no modem chosen

}  // namespace

// Places the queued calls one by one.
class CVoiceAnnouncer::CCallWorker : public COvThread {
public:
    explicit CCallWorker(CVoiceAnnouncer& owner) : m_owner(owner) {}
    ~CCallWorker() override { ShutdownThread(); }

protected:
    int Run() override {
        Job job;
        if (!m_owner.Take(&job)) {
            return 0;
        }
        if (job.request) {
            m_owner.Place(job);
        } else {
            m_owner.Release();
        }
        return 1;
    }

private:
    CVoiceAnnouncer& m_owner;
};

CVoiceAnnouncer::CVoiceAnnouncer(const AnnouncerOptions& options) : m_options(options) {}

CVoiceAnnouncer::~CVoiceAnnouncer() {
    LeaveEngine();
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        m_stopping = true;
        m_jobs.clear();
    }
    m_quit.store(true);
    m_jobsChanged.notify_all();
    m_pWorker.reset();
    Release();
}

CVoiceAnnouncer::StartResult CVoiceAnnouncer::Start() {
    if (!m_startMarker.Create(kStartMarker)) {
        WatchLine(kModule, kWatchProgress, "another voice announcer runs");
        return kAlreadyRunning;
    }
    m_pWorker = std::make_unique<CCallWorker>(*this);
    if (!m_pWorker->CreateThread(0)) {
        WatchLine(kModule, kWatchError, "CCallWorker instence init fail!");
        return kFailed;
    }
    if (!InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128)) {
        WatchLine(kModule, kWatchError, "local message engine init fail!");
        return kFailed;
    }
    // The line and switch sent before this announcer joined.
    COvfDataGroup stored;
    GetData(stored);
    if (int at = stored.GetIndex(kVoiceItemLineSwitch); at >= 0) {
        const DWORD value = stored.GetAt(at).Get_DWORD();
        m_line.store(static_cast<int>((value >> 8) & 0xff));
        m_voiceOn.store(static_cast<int>(value & 0xff));
    }
    if (!m_readyMarker.Create(kVoiceAnnouncerMarker)) {
        WatchLine(kModule, kWatchError, "the voice announcer's marker cannot be taken");
        return kFailed;
    }
    return kStarted;
}

bool CVoiceAnnouncer::WaitForQuit(int ms) {
    std::unique_lock<std::mutex> lock(m_quitLock);
    return m_quitChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return m_quit.load(); });
}

void CVoiceAnnouncer::OnReceive(COvfDataGroup* group, UINT) {
    for (int i = 0; i < group->GetSize(); ++i) {
        const COvfData& item = group->GetAt(i);
        switch (item.m_nID) {
            case kVoiceItemLineSwitch: {
                const DWORD value = item.Get_DWORD();
                m_line.store(static_cast<int>((value >> 8) & 0xff));
                m_voiceOn.store(static_cast<int>(value & 0xff));
                break;
            }
            case kVoiceItemRequest: {
                std::optional<CWarnRequest> request =
                    CWarnRequest::VoiceFromBytes(item.Get_Buffer(), item.Get_BufferLength());
                if (!request) {
                    WatchLine(kModule, kWatchWarning,
                              "voice request of %u bytes dropped: not a voice request",
                              static_cast<unsigned>(item.Get_BufferLength()));
                    break;
                }
                Push({std::make_unique<CWarnRequest>(std::move(*request)), m_line.load(),
                      m_voiceOn.load()});
                break;
            }
            case kVoiceItemIdle:
                Push({nullptr, 0, 0});
                break;
            case kVoiceItemQuit: {
                std::lock_guard<std::mutex> lock(m_quitLock);
                m_quit.store(true);
                m_quitChanged.notify_all();
                break;
            }
            default:
                break;
        }
    }
}

void CVoiceAnnouncer::Push(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        if (m_stopping) {
            return;
        }
        m_jobs.push_back(std::move(job));
    }
    m_jobsChanged.notify_all();
}

bool CVoiceAnnouncer::Take(Job* job) {
    std::unique_lock<std::mutex> lock(m_jobsLock);
    m_jobsChanged.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
    if (m_stopping) {
        return false;
    }
    *job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return true;
}

std::size_t CVoiceAnnouncer::Waiting() const {
    std::lock_guard<std::mutex> lock(m_jobsLock);
    return m_jobs.size();
}

void CVoiceAnnouncer::Release() {
    if (m_pLink) {
        WatchLine(kModule, kWatchProgress, "modem on COM%d released", m_linkPort);
    }
    m_pLink.reset();
    m_linkPort = 0;
}

int CVoiceAnnouncer::ModemPort(int line) {
    if (line == m_cachedLine && m_cachedPort > 0) {
        return m_cachedPort;
    }
    CModemList list;
    if (int ups = CModemList::ConfiguredUpsSerialPort(); ups > 0) {
        list.SetExcludedPorts({static_cast<UINT>(ups)});
    }
    list.SetReplyTimeout(m_options.probeReplyMs);
    std::string names[CModemList::kMaxModems];
    int ports[CModemList::kMaxModems] = {};
    list.Enumerate(names, ports);
    m_cachedLine = line;
    m_cachedPort = line >= 0 && line < list.GetCount() ? ports[line] : 0;
    return m_cachedPort;
}

void CVoiceAnnouncer::Place(const Job& job) {
    const CWarnRequest& request = *job.request;
    const std::string number = request.Text(CWarnRequest::kVoiceNumber);
    if (job.voiceOn == 0) {
        Record(CWarnResultLog::kInvalidData, request, "the voice channel is off");
        return;
    }
    // The number is written into the dial command.
    if (!IsPhoneNumber(number.c_str())) {
        Record(CWarnResultLog::kInvalidData, request, "not a telephone number: " + number);
        return;
    }
    if (job.line == kNoLine) {
        Record(CWarnResultLog::kSendFailed, request, "no voice modem chosen");
        return;
    }
    if (!m_pLink) {
        const int port = ModemPort(job.line);
        if (port <= 0) {
            Record(CWarnResultLog::kSendFailed, request,
                   "no voice modem at line " + std::to_string(job.line));
            return;
        }
        auto link = std::make_unique<COvComm>();
        if (!link->Initialize(port, kModemBaud, kComReadThreaded)) {
            m_cachedPort = 0;  // look again next time
            Record(CWarnResultLog::kSendFailed, request,
                   "the modem's port COM" + std::to_string(port) + " cannot be opened");
            return;
        }
        m_pLink = std::move(link);
        m_linkPort = port;
    }
    CVoiceCall call(*m_pLink, m_options.timing, &m_quit);
    const CVoiceCall::Outcome outcome = call.Place(number, request.Text(CWarnRequest::kVoicePath));
    Record(outcome.result, request, outcome.reason);
}

void CVoiceAnnouncer::Record(WORD result, const CWarnRequest& request, const std::string& reason) {
    const std::string path = request.Text(CWarnRequest::kVoicePath);
    // The number, path and reason hold values of the channel's members:
    // escaped, they can neither end the line nor forge another.
    WatchLine(kModule, result == CWarnResultLog::kSent ? kWatchProgress : kWatchWarning,
              "voice call to %s (%s): %s: %s",
              LoggedValue(request.Text(CWarnRequest::kVoiceNumber)).c_str(),
              LoggedValue(path).c_str(), ResultName(result), LoggedValue(reason).c_str());
    if (!CWarnResultLog().Append(result, request.From().c_str(), path.c_str(),
                                 ResultStatus(kChannelVoice, result).c_str())) {
        WatchLine(kModule, kWatchWarning, "Open log error!");
    }
}
