// The service's status block.
#include "awservice/servicestatus.h"

#include "awservice/upsconditions.h"
#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/linkdescription.h"
#include "ovapi/numbertext.h"
#include "ovapi/programoptions.h"

namespace {

constexpr int kLinkRemote = 2;

bool Has(const COvfDataGroup& stored, UINT id) {
    return stored.GetIndex(id) >= 0;
}

int Int(const COvfDataGroup& stored, UINT id) {
    const int at = stored.GetIndex(id);
    return at >= 0 ? stored.GetAt(at).Get_int() : 0;
}

std::string Line(const char* name, const std::string& value) {
    std::string line = "  ";
    line += name;
    line += ":";
    line.append(line.size() < 13 ? 13 - line.size() : 1, ' ');
    return line + value + "\n";
}

std::string UpsState(const COvfDataGroup& stored) {
    const std::vector<UpsCondition> conditions = UpsConditions(stored);
    if (conditions.empty()) {
        return "no status yet (the service is still looking for the UPS)";
    }
    std::string words;
    std::string tokens;
    for (const UpsCondition& c : conditions) {
        words += (words.empty() ? "" : ", ") + std::string(c.words);
        tokens += (tokens.empty() ? "" : " ") + std::string(c.token);
    }
    return words + " [" + tokens + "]";
}

std::string Readings(const COvfDataGroup& stored) {
    const struct {
        UINT id;
        const char* name;
        const char* unit;
    } values[] = {
        {kItemInputVoltage, "input ", " V"},
        {kItemOutputVoltage, "output ", " V"},
        {kItemOutputLoad, "load ", " %"},
        {kItemBatteryCapacity, "battery ", " %"},
        {kItemInternalTemperature, "temperature ", " °C"},
    };
    std::string text;
    for (const auto& value : values) {
        const int at = stored.GetIndex(value.id);
        if (at < 0) {
            continue;
        }
        text += (text.empty() ? "" : ", ") + std::string(value.name) +
                FixedText(stored.GetAt(at).Get_float(), 1) + value.unit;
    }
    return text;
}

}  // namespace

std::string ServiceStatusText(const ServiceStatusFacts& facts) {
    std::string text =
        std::string(kServiceName) + (facts.runs ? " is running\n" : " is not running\n");
    if (!facts.systemd.empty()) {
        text += Line("systemd", facts.systemd);
    }
    if (!facts.runs) {
        return text;
    }
    if (!facts.channelRead) {
        return text + Line("UPS",
                           "unknown: this account cannot read the service's channel "
                           "(members of the group \"ampwarden\" can)");
    }
    const COvfDataGroup& stored = facts.stored;
    const LinkItems link = LinkItems::From(stored);
    text += Line("link", std::string(link.kind == kLinkRemote ? "Remote:" : "Local:") +
                             StartLinkDescription(link.kind, link.port, link.address));
    text += Line("UPS", UpsState(stored));
    if (Int(stored, kItemDisconnected) == 0 && Has(stored, kItemDisconnected)) {
        if (std::string readings = Readings(stored); !readings.empty()) {
            text += Line("readings", readings);
        }
    }
    if (Has(stored, kItemCountdownOwner) && Int(stored, kItemCountdownOwner) > 0) {
        text += Line("shutdown", "a countdown runs (event " +
                                     std::to_string(Int(stored, kItemCountdownOwner)) + ")");
    }
    return text;
}

int PrintServiceStatus(bool runs, const std::string& systemd, FILE* out,
                       const std::string& channel) {
    ServiceStatusFacts facts;
    facts.runs = runs;
    facts.systemd = systemd;
    if (runs) {
        COvLMsg member;
        if (member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0) {
            facts.channelRead = member.GetData(facts.stored) != 0;
            member.LeaveEngine();
        }
    }
    std::fputs(ServiceStatusText(facts).c_str(), out);
    std::fflush(out);
    return runs ? kExitOk : kExitNotRunning;
}
