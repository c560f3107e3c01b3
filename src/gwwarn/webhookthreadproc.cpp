// The webhook channel.
#include "gwwarn/webhookthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"

CWebhookThreadProc::CWebhookThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeWebhook) {}

CWebhookThreadProc::~CWebhookThreadProc() {
    Stop();
}

int CWebhookThreadProc::Setup(const WarnSettingsValues&) {
    m_pSender = std::make_unique<COvWebhookMsg>();
    m_pSender->SetAbort(m_pAbort);
    return 1;
}

void CWebhookThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string contact = request.Text(CWarnRequest::kReceiverContact);
    const WarnFacts* facts = request.Facts();
    if (facts == nullptr || !IsWebhookUrl(ParseWebhookContact(contact).url)) {
        WatchLine(kGwWarnModule, kWatchWarning, "webhook request refused: not a web address: %s",
                  LoggedValue(WebhookUrlForLog(contact)).c_str());
        Record(CWarnResultLog::kInvalidData, request, "refused: not a web address");
        return;
    }
    if (m_pSender && m_pSender->SendMsg(contact, *facts) != 0) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "webhook of event %d posted to %s", facts->eventId,
                  LoggedValue(WebhookUrlForLog(contact)).c_str());
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "webhook of event %d failed: %s", facts->eventId,
                  LoggedValue(m_pSender ? m_pSender->LastError() : "no sender").c_str());
    }
}
