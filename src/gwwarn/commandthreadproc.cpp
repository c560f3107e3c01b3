// The command channel.
#include "gwwarn/commandthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"

CCommandThreadProc::CCommandThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeCommand) {}

CCommandThreadProc::~CCommandThreadProc() {
    Stop();
}

int CCommandThreadProc::Setup(const WarnSettingsValues&) {
    m_pSender = std::make_unique<COvCommandMsg>();
    m_pSender->SetAbort(m_pAbort);
    return 1;
}

void CCommandThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string command = request.Text(CWarnRequest::kReceiverContact);
    const WarnFacts* facts = request.Facts();
    if (facts == nullptr) {
        Record(CWarnResultLog::kInvalidData, request);
        return;
    }
    if (m_pSender && m_pSender->SendMsg(command, *facts) != 0) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "command receiver of event %d ran: %s",
                  facts->eventId, LoggedValue(command).c_str());
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "command receiver of event %d failed: %s",
                  facts->eventId,
                  LoggedValue(m_pSender ? m_pSender->LastError() : "no sender").c_str());
    }
}
