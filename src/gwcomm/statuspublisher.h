// CStatusPublisher: turns status snapshots into the groups the UPS module
// publishes. The first snapshot after a Reset gives every item (544-551 as
// far as the UPS reports them, 560-567, 568 = 0, 569-572, 575, and 552 with its
// source 553 where the UPS gives its runtime or the module estimates it);
// each later one only the items whose value changed. Disconnection is its
// own group with 568 = 1.
#pragma once

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwcomm/upsdriver.h"

class AW_EXPORT CStatusPublisher {
public:
    // The items of a good snapshot that are new or changed (empty: none).
    COvfDataGroup Connected(const UpsStatus& status);
    // 568 = 1 the first time after a connected state (or at the very first
    // call), else an empty group.
    COvfDataGroup Disconnected();
    // Forgets what was published, so the next snapshot is given whole.
    void Reset() { m_hasLast = false; }
    bool IsConnected() const { return m_connected; }

private:
    UpsStatus m_last;
    bool m_hasLast = false;
    bool m_connected = false;
    bool m_disconnectedSent = false;
};
