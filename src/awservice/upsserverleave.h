// CUpsServerLeave: the shutdown sequence's goodbye when this computer reads
// its UPS from another computer's server (link kind 2), the secondary of
// that UPS. Right before the power-off request it has the UPS module log out
// of that server (item 784 = 1) and waits until the module says it has (item
// 785 = 1), so that the primary, which waits for its secondaries to leave
// before it turns the UPS off, goes on at once, as with NUT's upsmon. When
// the power-off is not made after all, the module is let back (784 = 0).
#pragma once

#include <functional>

#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "ovapi/processlauncher.h"

class AW_EXPORT CUpsServerLeave {
public:
    // How long the module is waited for: its reply time-out and a margin.
    static constexpr int kLimitMs = 5000;

    // member: the channel member that sends 784 and reads 785; clock: the
    // launcher whose clock and sleep the wait uses.
    CUpsServerLeave(COvLMsg& member, const CProcessLauncher& clock);

    // Whether the stored link (item 1025) is another computer's UPS.
    static bool Applies(const COvfDataGroup& stored);
    // Asks for the log-out and waits as above, calling pump between its
    // looks (every stepMs). True when the module said it has logged out.
    bool Leave(int stepMs, const std::function<void()>& pump);
    // Lets the module come back to the server.
    void Return();

private:
    COvLMsg& m_member;
    const CProcessLauncher& m_clock;
};
