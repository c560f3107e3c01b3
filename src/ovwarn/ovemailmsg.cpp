// The e-mail sender.
#include "ovwarn/ovemailmsg.h"

#include <string>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovwarn/mailmessage.h"
#include "ovwarn/smtplink.h"

namespace {
constexpr const char* kModule = "OVWARND.dll";
}  // namespace

const char* MaskSecret(const char* secret) {
    return secret == nullptr || secret[0] == '\0' ? "" : "********";
}

COvEmailMsg::COvEmailMsg() = default;

COvEmailMsg::COvEmailMsg(const COvEmailMsg& other)
    : m_bInit(other.m_bInit),
      m_pSmtp(other.m_pSmtp != nullptr ? new CSmtpLink(*other.m_pSmtp) : nullptr),
      m_pAbort(other.m_pAbort) {}

COvEmailMsg& COvEmailMsg::operator=(const COvEmailMsg& other) {
    if (this != &other) {
        CSmtpLink* copy = other.m_pSmtp != nullptr ? new CSmtpLink(*other.m_pSmtp) : nullptr;
        delete m_pSmtp;
        m_pSmtp = copy;
        m_bInit = other.m_bInit;
        m_pAbort = other.m_pAbort;
    }
    return *this;
}

COvEmailMsg::~COvEmailMsg() {
    delete m_pSmtp;
}

int COvEmailMsg::Init(const char* lpSmtpAddr, const char* mailbox, const char* user,
                      const char* password) {
    if (m_bInit) {
        return 1;
    }
    delete m_pSmtp;
    m_pSmtp = nullptr;
    if (!OV_CHECK(kModule, lpSmtpAddr)) {
        return 0;
    }
    if (lpSmtpAddr[0] == '\0') {
        WatchLine(kModule, kWatchWarning, "smtp address do not empty!\n");
        return 0;
    }
    m_pSmtp = new CSmtpLink(kDefaultMailSender);
    m_pSmtp->SetLocaAddress(mailbox);
    m_pSmtp->SetSmtpServer(lpSmtpAddr, user, password);
    m_pSmtp->SetAbort(m_pAbort);
    m_bInit = 1;
    return 1;
}

void COvEmailMsg::SetAbort(std::shared_ptr<CSendAbort> abort) {
    m_pAbort = std::move(abort);
    if (m_pSmtp != nullptr) {
        m_pSmtp->SetAbort(m_pAbort);
    }
}

int COvEmailMsg::SendMsg(const char* to, const char* subject, const char* body) {
    m_lastFailure.clear();
    if (m_pSmtp == nullptr) {
        m_lastFailure = "no mail server is set";
        WatchLine(kModule, kWatchWarning, "CSmtpLink instence do not init!\n");
        return 0;
    }
    if (to == nullptr || to[0] == '\0' || subject == nullptr || subject[0] == '\0') {
        m_lastFailure = "an empty address or subject";
        WatchLine(kModule, kWatchWarning, "GetMialBox and email Topic do not empty!\n");
        return 0;
    }
    if (!IsSafeMailAddress(to)) {
        m_lastFailure = "the address holds a character no address may hold";
        WatchLine(kModule, kWatchWarning,
                  "email address refused: \"%s\" holds a line break, a control character, < or >\n",
                  LoggedValue(to).c_str());
        return 0;
    }
    if (WatchWanted(kModule, kWatchDetail)) {
        // The subject and the body come from warning definitions and
        // events: a line break in them would end this line and forge others.
        WatchLine(kModule, kWatchDetail, "send email message: GetMailBox:%s Topic:%s content:%s\n",
                  to, LoggedValue(subject).c_str(),
                  LoggedValue(body != nullptr ? body : "").c_str());
    }
    const int sent = m_pSmtp->SendTo(to, subject, body, nullptr);
    if (!sent) {
        m_lastFailure = m_pSmtp->LastError();
        // The error names the server, which comes from the channel.
        WatchLine(kModule, kWatchWarning, "email to %s not sent: %s\n", to,
                  LoggedValue(m_pSmtp->LastError()).c_str());
    }
    return sent;
}
