// CSMSThreadProc: the SMS channel. Route 0 sends through the GSM modem on
// port 1351 at baud 1352 with the service centre 1353 (UCS2 text); route 1
// posts the message to the web gateway 1364 with its user 1365, password
// 1366 and extension 1367. The route is WARNING `issmsmode` (item 1350), or
// item 1095 when a member sends that.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovsmsmsg.h"
#include "ovwarn/sendabort.h"

class CSMSThreadProc : public CWarnThreadProc {
public:
    explicit CSMSThreadProc(IWarnHost& host);
    ~CSMSThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CSMSThreadProc instence init fail!"; }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    std::string FailureReason() const override {
        return m_pSender ? m_pSender->LastFailure() : "the sender could not be set up";
    }
    const char* OffMessage() const override { return "\nGSM device do not init!"; }
    // Ends a post to the web gateway under way.
    void AbortSend() override { m_pAbort->Abort(); }

private:
    std::unique_ptr<COvSMSMsg> m_pSender;
    // Shared by every sender this worker makes (see CEmailThreadProc).
    std::shared_ptr<CSendAbort> m_pAbort = std::make_shared<CSendAbort>();
    int m_route = 0;  // the route the sender was made for
};
