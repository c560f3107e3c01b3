// The voice channel.
#include "gwwarn/voicethreadproc.h"

#include "contracts/channels.h"
#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"
#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/runmarker.h"
#include "ovsms/phonenumber.h"

namespace {

constexpr int kPassMs = 1000;
constexpr int kAnnouncerJoinMs = 5000;
constexpr int kAnnouncerEndMs = 2000;

}  // namespace

CVoiceThreadProc::CVoiceThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeVoice) {}

CVoiceThreadProc::~CVoiceThreadProc() {
    Stop();
    if (m_announcer > 0) {
        m_launcher.WaitForExit(m_announcer, kAnnouncerEndMs);
    }
}

DWORD CVoiceThreadProc::LineSwitch(int line, int voiceOn) {
    return (static_cast<DWORD>(line & 0xff) << 8) | static_cast<DWORD>(voiceOn & 0xff);
}

bool CVoiceThreadProc::EnsureAnnouncer(bool wait) {
    if (CRunMarker::Exists(kVoiceAnnouncerMarker)) {
        return true;
    }
    if (m_announcer > 0) {
        m_launcher.WaitForExit(m_announcer, 0);
    }
    const std::vector<std::string> command = m_host.AnnouncerCommand();
    const std::string& program = command.front();
    m_announcer = m_launcher.StartAsService(command);
    if (m_announcer < 0) {
        WatchLine(kGwWarnModule, kWatchError, "voice announcer %s cannot be started",
                  program.c_str());
        return false;
    }
    if (!wait) {
        return true;
    }
    for (int waited = 0; waited < kAnnouncerJoinMs; waited += 20) {
        if (CRunMarker::Exists(kVoiceAnnouncerMarker)) {
            return true;
        }
        if (m_launcher.WaitForExit(m_announcer, 0)) {
            m_announcer = -1;
            break;
        }
        if (Quitting()) {
            return false;
        }
        m_launcher.Sleep(20);
    }
    WatchLine(kGwWarnModule, kWatchError, "voice announcer %s did not join the voice channel",
              program.c_str());
    return false;
}

void CVoiceThreadProc::SendLineSwitch(const WarnSettingsValues& settings) {
    COvfDataGroup group;
    COvfData item;
    item.m_nID = kVoiceItemLineSwitch;
    item.Set_DWORD(LineSwitch(settings.voiceLine, settings.voiceOn));
    group.Add(item);
    m_host.SendVoiceGroup(group);
}

int CVoiceThreadProc::Setup(const WarnSettingsValues& settings) {
    EnsureAnnouncer(false);
    // The channel keeps the value, so an announcer that joins later reads it.
    SendLineSwitch(settings);
    return 1;
}

void CVoiceThreadProc::CountDown() {
    WaitForRequest(kPassMs);
    WatchLine(kGwWarnModule, kWatchDetail, "\nSend Msg Windows Time %u", m_countdown);
    if (m_countdown > 0) {
        --m_countdown;
        return;
    }
    m_countdown = m_host.Settings().idleCount;
    // Nothing to release unless a call was handed over since the last notice.
    if (m_busySinceNotice) {
        m_busySinceNotice = false;
        COvfDataGroup group;
        group.Add(0, kVoiceItemIdle);
        m_host.SendVoiceGroup(group);
        WatchLine(kGwWarnModule, kWatchProgress, "\nSend Msg Windows For SendMsg.exe!");
    }
}

void CVoiceThreadProc::Process(const CWarnRequest& request) {
    const WarnSettingsValues settings = m_host.Settings();
    m_countdown = settings.idleCount;
    const std::string number = request.Text(CWarnRequest::kVoiceNumber);
    // The number is dialled by the announcer's modem: refuse here what it
    // would refuse, so the result is recorded where the request was made.
    if (!IsPhoneNumber(number.c_str())) {
        WatchLine(kGwWarnModule, kWatchWarning, "voice request refused: not a phone number: %s",
                  LoggedValue(number).c_str());
        Record(CWarnResultLog::kInvalidData, request, "refused: not a phone number");
        return;
    }
    if (!EnsureAnnouncer(true)) {
        Record(CWarnResultLog::kSendFailed, request);
        return;
    }
    COvfDataGroup group;
    COvfData item;
    item.m_nID = kVoiceItemLineSwitch;
    item.Set_DWORD(LineSwitch(settings.voiceLine, settings.voiceOn));
    group.Add(item);
    item.m_nID = kVoiceItemRequest;
    item.Set_Buffer(request.Bytes().data(), static_cast<WORD>(request.Bytes().size()));
    group.Add(item);
    if (!m_host.SendVoiceGroup(group)) {
        Record(CWarnResultLog::kSendFailed, request);
        return;
    }
    m_busySinceNotice = true;
    WatchLine(kGwWarnModule, kWatchProgress, "Send Voice--Active=%d-----Line--%d", settings.voiceOn,
              settings.voiceLine);
}
