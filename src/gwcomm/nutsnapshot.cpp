// Building the served snapshot.
#include "gwcomm/nutsnapshot.h"

#include "gwcomm/nutprotocol.h"

const NutVariable* NutSnapshot::Find(std::string_view name) const {
    for (const NutVariable& v : variables) {
        if (v.first == name) {
            return &v;
        }
    }
    return nullptr;
}

std::shared_ptr<const NutSnapshot> BuildNutSnapshot(std::vector<NutVariable> variables,
                                                    bool hasData, bool connected,
                                                    bool forcedShutdown,
                                                    const std::string& upsName) {
    auto s = std::make_shared<NutSnapshot>();
    s->variables = std::move(variables);
    s->hasData = hasData;
    s->connected = connected;
    bool found = false;
    for (NutVariable& v : s->variables) {
        if (v.first == "ups.status") {
            if (forcedShutdown) {
                NutStatusFlags f = ParseNutStatus(v.second);
                f.forcedShutdown = true;
                f.waiting = false;
                v.second = FormatNutStatus(f);
            }
            s->status = v.second;
            found = true;
        }
    }
    if (!found && forcedShutdown) {
        s->variables.emplace_back("ups.status", "FSD");
        s->status = "FSD";
    }
    s->listVar = FormatNutListVar(*s, upsName);
    return s;
}

std::string FormatNutListVar(const NutSnapshot& snapshot, const std::string& upsName) {
    std::string out = "BEGIN LIST VAR " + upsName + "\n";
    for (const NutVariable& v : snapshot.variables) {
        out += "VAR " + upsName + " " + v.first + " " + QuoteNutValue(v.second) + "\n";
    }
    out += "END LIST VAR " + upsName + "\n";
    return out;
}
