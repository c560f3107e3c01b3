// CCtlLink: the tool's member of the service's channel, joined as the
// console joins it: an account outside the service's group gets the
// console's message instead of a channel of its own that the service never
// joins. It reads the values the channel keeps, sends commands, and waits
// for what the service says back.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "contracts/ovlmsg.h"
#include "gwconfig/settingssnapshot.h"

class CCtlLink : public COvLMsg {
public:
    ~CCtlLink() override { LeaveEngine(); }

    // The message for an account that may not use the channel; empty when
    // nothing stands in the way.
    static std::string AccessProblem();
    // Whether the monitoring service runs (its running marker is held).
    static bool ServiceRuns();

    // Joins the channel; false with the message when this account may not
    // or the channel cannot be opened.
    bool Join(std::string* message);

    CSettingsSnapshot Snapshot();
    bool Send(const COvfDataGroup& group);

    // Waits until done holds for the values on the channel, looking again
    // whenever another member sends; false when timeoutMs passed first.
    bool WaitFor(const std::function<bool(const CSettingsSnapshot&)>& done, int timeoutMs);
    // Waits until another member sends a group or timeoutMs passed; true
    // when one came.
    bool WaitGroup(int timeoutMs);

    void OnReceive(COvfDataGroup* group, UINT flags) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_received;
    unsigned long m_groups = 0;
};
