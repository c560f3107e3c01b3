// What "AwService status" prints: one short block saying whether the
// service runs (its running marker, and systemd's view where systemd runs),
// and while it runs, the link and the UPS's state from the channel's latest
// values, read as the console reads them.
#pragma once

#include <cstdio>
#include <string>

#include "contracts/channels.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

struct ServiceStatusFacts {
    bool runs = false;    // the running marker is held
    std::string systemd;  // systemd's view of the unit; "" where it does not run
    bool channelRead = false;
    COvfDataGroup stored;  // the channel's latest values, when read
};

// The block, one "  name: value" line per fact after the first line.
AW_EXPORT std::string ServiceStatusText(const ServiceStatusFacts& facts);

// Gathers the facts (the channel is read only while the service runs, so a
// status never makes the channel), prints the block to out and returns the
// exit status: 0 when the service runs, 3 (LSB "not running") when not.
AW_EXPORT int PrintServiceStatus(bool runs, const std::string& systemd, FILE* out = stdout,
                                 const std::string& channel = kMainChannelName);
