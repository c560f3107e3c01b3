// The service's health.
#include "awservice/servicehealth.h"

#include "gwcomm/upslinksettings.h"

std::string MonitoredUpsText(const COvfDataGroup& stored) {
    const UpsLinkSettings link = ReadLinkSettings(stored);
    const std::string ups = link.upsType == 1 ? "the contact-signal UPS" : "the UPS";
    if (link.link == kLinkRemote) {
        return ups + " of " + (link.ip.empty() ? std::string("an unnamed computer") : link.ip) +
               " (port " + std::to_string(link.netPort) + ")";
    }
    const int port = link.LocalPort();
    if (port == kPortUsb) {
        return ups + " on USB";
    }
    if (port == kPortAutomatic) {
        return ups + " on the first port that answers";
    }
    return ups + " on COM" + std::to_string(port);
}

ServiceHealth HealthOf(const ServiceHealthFacts& facts, const COvfDataGroup& stored) {
    if (!facts.channelJoined) {
        return {false, "cannot join the channel " + facts.channel +
                           ": local message engine init fail! (the journal says why)"};
    }
    if (!facts.commRunning) {
        return {false, "not monitoring: the UPS module cannot start"};
    }
    if (!facts.warnRunning) {
        return {false, "not monitoring: the warning engine cannot start"};
    }
    std::string status = "monitoring " + MonitoredUpsText(stored);
    if (facts.database == 0) {
        status += "; connecting the database";
    } else if (facts.database < 0) {
        status += "; no database: events are not recorded";
    }
    return {true, status};
}
