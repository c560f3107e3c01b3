// The e-mail channel.
#include "gwwarn/emailthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovwarn/ovemailmsg.h"

namespace {

// A line break in an address or subject would let a receiver's value add
// header lines of its own; such a value is refused rather than sent.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

CEmailThreadProc::CEmailThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeEmail) {}

CEmailThreadProc::~CEmailThreadProc() {
    Stop();
}

int CEmailThreadProc::Setup(const WarnSettingsValues& settings) {
    m_pSender = std::make_unique<COvEmailMsg>();
    m_pSender->SetAbort(m_pAbort);
    const bool auth = settings.smtpAuth != 0;
    // The settings come from any member of the channel: escaped, they can
    // neither end the line nor forge another.
    WatchLine(kGwWarnModule, kWatchProgress, "SMTP address:%s send mailbox:%s user:%s password:%s",
              LoggedValue(settings.smtpServer).c_str(), LoggedValue(settings.mailbox).c_str(),
              auth ? LoggedValue(settings.smtpUser).c_str() : "",
              auth ? MaskSecret(settings.smtpPassword.c_str()) : "");
    return m_pSender->Init(settings.smtpServer.c_str(), settings.mailbox.c_str(),
                           auth ? settings.smtpUser.c_str() : nullptr,
                           auth ? settings.smtpPassword.c_str() : nullptr);
}

void CEmailThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string address = request.Text(CWarnRequest::kEmailAddress);
    const std::string subject = request.Text(CWarnRequest::kEmailSubject);
    if (HasLineBreak(address) || HasLineBreak(subject)) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "e-mail request refused: a line break in the address or subject");
        Record(CWarnResultLog::kInvalidData, request,
               "refused: a line break in the address or subject");
        return;
    }
    const std::string body = request.Text(CWarnRequest::kEmailBody);
    if (m_pSender && m_pSender->SendMsg(address.c_str(), subject.c_str(), body.c_str()) != 0) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "\nsend email alert succeed!");
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "\nsend email alert data fail");
    }
}
