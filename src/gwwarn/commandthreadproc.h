// CCommandThreadProc: the command channel: each request runs its
// receiver's program with the event's facts (ovwarn/ovcommandmsg.h), one
// at a time, never as root, bounded by WARNING commandtimeout. A stop ends
// a program still running.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"
#include "ovwarn/ovcommandmsg.h"
#include "ovwarn/sendabort.h"

class CCommandThreadProc : public CWarnThreadProc {
public:
    explicit CCommandThreadProc(IWarnHost& host);
    ~CCommandThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override {
        return "CCommandThreadProc instence init fail!";
    }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return nullptr; }
    void AbortSend() override { m_pAbort->Abort(); }

private:
    std::unique_ptr<COvCommandMsg> m_pSender;
    std::shared_ptr<CSendAbort> m_pAbort = std::make_shared<CSendAbort>();
};
