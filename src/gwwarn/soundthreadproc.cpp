// The sound channel.
#include "gwwarn/soundthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovwarn/ovsoundmsg.h"

CSoundThreadProc::CSoundThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeSound) {}

CSoundThreadProc::~CSoundThreadProc() {
    Stop();
}

int CSoundThreadProc::Setup(const WarnSettingsValues&) {
    m_pSender = std::make_unique<COvSoundMsg>();
    return 1;
}

void CSoundThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string path = request.Text(CWarnRequest::kSoundPath);
    const int count = request.Byte(CWarnRequest::kSoundRepeat);
    if (m_pSender && m_pSender->SendMsg(path.c_str(), count) != -1) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "\nsend info sound alert succeed!");
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "\nsend info sound alert data fail");
    }
}
