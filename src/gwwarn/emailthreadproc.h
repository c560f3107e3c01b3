// CEmailThreadProc: the e-mail channel, through the SMTP server 1345 with
// the sender mailbox 1346, and the user 1348 and password 1349 only while
// authentication (1347) is on. The definition's text is the subject, its
// note the body.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovemailmsg.h"

class CEmailThreadProc : public CWarnThreadProc {
public:
    explicit CEmailThreadProc(IWarnHost& host);
    ~CEmailThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CEmailThreadProc instence init fail!"; }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return "\nEMail device do not init!"; }

private:
    std::unique_ptr<COvEmailMsg> m_pSender;
};
