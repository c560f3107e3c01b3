// CSoundThreadProc: the sound channel: the wave file is played as many times
// as the sound option (item 1376) says, each play to its end.
#pragma once

#include <memory>

#include "gwwarn/warnthreadproc.h"

#include "ovwarn/ovsoundmsg.h"

class CSoundThreadProc : public CWarnThreadProc {
public:
    explicit CSoundThreadProc(IWarnHost& host);
    ~CSoundThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CSoundThreadProc instence init fail!"; }

protected:
    void Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) override;
    void ReleaseSender() override { m_pSender.reset(); }
    bool HoldsSender() const override { return m_pSender != nullptr; }
    const char* OffMessage() const override { return nullptr; }

private:
    std::unique_ptr<COvSoundMsg> m_pSender;
};
