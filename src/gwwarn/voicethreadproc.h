// CVoiceThreadProc: the voice channel. The telephone calls are placed by the
// voice announcer, a program of its own on the voice channel: this worker
// starts it when its running marker is absent, tells it the voice line and
// switch (item 771) and hands it each request whole (item 772). When the
// channel has been idle for the idle count (in passes of one second) after a
// request, it sends the idle notice (item 3024), on which the announcer
// releases its modem. The announcer records the calls' results.
#pragma once

#include <sys/types.h>

#include "gwwarn/warnthreadproc.h"
#include "ovapi/processlauncher.h"

class CVoiceThreadProc : public CWarnThreadProc {
public:
    explicit CVoiceThreadProc(IWarnHost& host);
    // Stops the worker, then reaps the announcer it started once that has
    // ended (it ends on item 773), waiting for it briefly.
    ~CVoiceThreadProc() override;

    int Setup(const WarnSettingsValues& settings) override;
    const char* InitFailMessage() const override { return "CVoiceThreadProc instence init fail!"; }

    // Item 771's value: the voice line in bits 8-15, the switch in bits 0-7.
    static DWORD LineSwitch(int line, int voiceOn);

protected:
    void CountDown() override;
    void Process(const CWarnRequest& request) override;
    void Deliver(const CWarnRequest&, const WarnSettingsValues&) override {}
    void ReleaseSender() override {}
    bool HoldsSender() const override { return true; }
    const char* OffMessage() const override { return nullptr; }
    int IdleWaitMs() const override { return 0; }

private:
    // Starts the announcer unless its marker is held; with wait, gives it a
    // few seconds to join the channel. Whether it runs.
    bool EnsureAnnouncer(bool wait);
    void SendLineSwitch(const WarnSettingsValues& settings);

    CProcessLauncher m_launcher;
    pid_t m_announcer = -1;
    bool m_busySinceNotice = false;  // worker thread only
};
