// CWarnedCrises: the crises whose warning this service has given and whose
// condition has not cleared since, kept in the file "warned-crises" of the
// service's state directory (ovapi/statedirectory.h) so that a restart
// during a crisis does not warn everybody again, while a cold start on a
// crisis (a boot on battery, a UPS unreachable at boot) warns as any onset
// does. Only the service writes the file: the channel, which any member of
// the group can write, says nothing about what was warned.
#pragma once

#include <set>

#include "contracts/export.h"

class AW_EXPORT CWarnedCrises {
public:
    // Reads the file (missing or unreadable: none warned).
    void Load();
    bool Has(int eventId) const { return m_events.count(eventId) != 0; }
    // Notes that the crisis was warned (true) or has cleared (false);
    // the file is written when that changes what it holds.
    void Set(int eventId, bool warned);

private:
    std::set<int> m_events;
};
