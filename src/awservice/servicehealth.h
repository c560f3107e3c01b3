// What the service says of its own health (systemd's READY=1 and STATUS=,
// and the watchdog): it is ready only while it watches the UPS, with its
// channel joined and the UPS module and the warning engine running (a UPS
// that does not answer is a state it handles, with its comm-lost crisis,
// not a failure), and its status names what it watches and what it lacks.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

struct ServiceHealth {
    bool monitoring = false;
    std::string status;
    bool operator==(const ServiceHealth&) const = default;
};

// "the UPS on COM9", "the UPS on USB", "the UPS of 192.0.2.7 (port 8259)",
// ... for the link settings stored on the channel.
AW_EXPORT std::string MonitoredUpsText(const COvfDataGroup& stored);

// The facts the health is made of.
struct ServiceHealthFacts {
    bool channelJoined = false;
    std::string channel;
    bool commRunning = false;
    bool warnRunning = false;
    // The database: 0 being connected, 1 there, -1 not there.
    int database = 0;
};

AW_EXPORT ServiceHealth HealthOf(const ServiceHealthFacts& facts, const COvfDataGroup& stored);
