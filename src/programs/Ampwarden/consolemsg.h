// CConsoleMsg: the console's member of the channel. It hands every status
// item of a group that another member sent to the console's window, in
// order and synchronously (the item stays valid while the window uses it),
// forwards network search results to the search window, and reports a port
// that is missing or in use and a remote UPS that cannot be monitored.
//
// Item 2 (an alert code of the UPS module) is shown only at its fourth
// report in a row: until then the rest of its group is not handled, so a
// status item behind it waits for the next report.
#pragma once

#include <atomic>
#include <string>

#include "contracts/ovlmsg.h"

class COvfData;

// Where the console's member hands what it receives; called on the
// engine's thread.
class IConsoleTarget {
public:
    virtual ~IConsoleTarget() = default;
    // Returns once the window has handled the item.
    virtual void StatusItem(const COvfData& item) = 0;
    // One address of the network search, for the window titled "Search UPS
    // in network" when one is open.
    virtual void SearchResult(const std::string& address) = 0;
    // A text to show (already translated).
    virtual void Message(const std::string& text) = 0;
};

class CConsoleMsg : public COvLMsg {
public:
    explicit CConsoleMsg(IConsoleTarget* target) : m_pTarget(target) {}
    ~CConsoleMsg() override { LeaveEngine(); }

    // While 0 (the service is being started) every group is ignored.
    void SetEnabled(bool enabled) { m_enabled.store(enabled ? 1 : 0); }
    bool Enabled() const { return m_enabled.load() != 0; }

    // Whether an item goes to the console's window.
    static bool IsWindowItem(UINT id);

    void OnReceive(COvfDataGroup* group, UINT flags) override;

private:
    IConsoleTarget* m_pTarget;
    std::atomic<int> m_enabled{1};
    int m_repeat = 0;     // reports of a new alert value so far
    int m_lastAlert = 0;  // the alert value shown last
};
