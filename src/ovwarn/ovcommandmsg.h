// COvCommandMsg: runs a command receiver's program for an event. The
// contact is its command line, split by quoting rules (ovapi/commandline.h)
// and run without a shell, never as root (CProcessLauncher::
// StartWithoutRights: the system account without rights when the service
// runs as root), with the event's facts in its environment (warnfacts.h)
// and the event's message as its last argument, as NUT's NOTIFYCMD gets it.
// It is waited for up to WARNING "commandtimeout" seconds; one that runs
// longer, or that a stop of the channel ends, is ended with its whole
// process group (SIGTERM, SIGKILL a second later).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

#include "contracts/export.h"
#include "ovwarn/warnfacts.h"

class CSendAbort;

class AW_EXPORT COvCommandMsg {
public:
    COvCommandMsg() = default;
    virtual ~COvCommandMsg() = default;

    void SetAbort(std::shared_ptr<CSendAbort> abort) { m_pAbort = std::move(abort); }
    // Overrides the settings' time-out (tests); 0: the settings'.
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }

    // 1 when the program ended with status 0; 0 when the line is empty or
    // malformed, the program cannot be started, it failed, was killed, or
    // ran past the time-out (LastError says which).
    int SendMsg(const std::string& commandLine, const WarnFacts& facts);

    const std::string& LastError() const { return m_lastError; }

private:
    std::shared_ptr<CSendAbort> m_pAbort;
    int m_timeoutMs = 0;
    std::string m_lastError;
};
