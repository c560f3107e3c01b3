// CNetThreadProc: the network message channel: the text goes to every
// computer ("*" target) as many times as the net option (item 1344) says.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovnetmsg.h"

class CNetThreadProc : public CWarnThreadProc {
public:
    explicit CNetThreadProc(IWarnHost& host);
    ~CNetThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CNetThreadProc instence init fail!"; }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return "\nNet device do not init!"; }

private:
    std::unique_ptr<COvNetMsg> m_pSender;
};
