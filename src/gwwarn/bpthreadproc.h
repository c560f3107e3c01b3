// CBpThreadProc: the pager channel. Each request dials the pager number
// through the modem on the pager port (item 1281) and keys the text after a
// dial pause; success when the modem answered the dial.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovbpmsg.h"

class CBpThreadProc : public CWarnThreadProc {
public:
    explicit CBpThreadProc(IWarnHost& host);
    ~CBpThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CBpThreadProc instence init fail"; }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return "\nBP device do not init!"; }

private:
    std::unique_ptr<COvBpMsg> m_pSender;
};
