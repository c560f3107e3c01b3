// CEmailThreadProc: the e-mail channel, through the SMTP server 1345 with
// the sender mailbox 1346, and the user 1348 and password 1349 only while
// authentication (1347) is on. The definition's text is the subject, its
// note the body. A stop ends a send under way at once (the mail server may
// have stopped answering).
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovemailmsg.h"
#include "ovwarn/sendabort.h"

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
    std::string FailureReason() const override {
        return m_pSender ? m_pSender->LastFailure() : "the sender could not be set up";
    }
    const char* OffMessage() const override { return "\nEMail device do not init!"; }
    void AbortSend() override { m_pAbort->Abort(); }

private:
    std::unique_ptr<COvEmailMsg> m_pSender;
    // Shared by every sender this worker makes, so that Stop needs no lock
    // against the worker's releasing and remaking them.
    std::shared_ptr<CSendAbort> m_pAbort = std::make_shared<CSendAbort>();
};
