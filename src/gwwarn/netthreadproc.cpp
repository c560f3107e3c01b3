// The network message channel.
#include "gwwarn/netthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovwarn/ovnetmsg.h"

CNetThreadProc::CNetThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeNetMessage) {}

CNetThreadProc::~CNetThreadProc() {
    Stop();
}

int CNetThreadProc::Setup(const WarnSettingsValues&) {
    m_pSender = std::make_unique<COvNetMsg>();
    return 1;
}

void CNetThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string from = request.From();
    const std::string text = request.Text(CWarnRequest::kNetText);
    const int count = request.Byte(CWarnRequest::kNetRepeat);
    if (m_pSender && m_pSender->SendMsg(from.c_str(), text.c_str(), "*", count) > 0) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "\nsend net alert succeed!");
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "\nsend net alert data fail");
    }
}
