// CMonitorsWait: the shutdown sequence's part in a machine room, where other
// computers fed by this UPS monitor it over the network through the UPS
// module's server. A sequence that will turn the UPS off first tells them to
// shut down (FSD, item 780), then, before the turn-off, waits until every one
// has logged out or gone (the module's item 781 falls to 0), at most the
// POWER key monitorwait (seconds, default 15; 0: no wait). The wait, who left
// and who did not are written to the watch log: the wait and each departure
// at level 300, monitors still logged in when the wait runs out at 400.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "ovapi/processlauncher.h"

class AW_EXPORT CMonitorsWait {
public:
    // member: the channel member that sends 780 and reads 781/782; clock:
    // the launcher whose clock and sleep the wait uses.
    CMonitorsWait(COvLMsg& member, const CProcessLauncher& clock);

    // Item 780: 1 tells the monitors to shut down, 0 no longer.
    void Announce(bool on);
    // Waits as above, calling pump between its looks (every stepMs). Returns
    // how many monitors were still logged in at its end (0: all left).
    int Wait(int stepMs, const std::function<void()>& pump);
    // The bound in milliseconds, from the settings file.
    static int LimitMs();

private:
    void Look(int& count, std::vector<std::string>& addresses);

    COvLMsg& m_member;
    const CProcessLauncher& m_clock;
};
