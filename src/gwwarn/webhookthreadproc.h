// CWebhookThreadProc: the webhook channel: each request's facts go as JSON
// to its receiver's URL (ovwarn/ovwebhookmsg.h), one post at a time, so a
// slow server holds up only this channel. A stop ends a post under way.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"
#include "ovwarn/ovwebhookmsg.h"
#include "ovwarn/sendabort.h"

class CWebhookThreadProc : public CWarnThreadProc {
public:
    explicit CWebhookThreadProc(IWarnHost& host);
    ~CWebhookThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override {
        return "CWebhookThreadProc instence init fail!";
    }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return nullptr; }
    void AbortSend() override { m_pAbort->Abort(); }

private:
    std::unique_ptr<COvWebhookMsg> m_pSender;
    std::shared_ptr<CSendAbort> m_pAbort = std::make_shared<CSendAbort>();
};
