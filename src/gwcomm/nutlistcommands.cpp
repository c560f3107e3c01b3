// The lists: UPS, VAR, CMD, RW, CLIENT, ENUM and RANGE.
#include <strings.h>

#include <cctype>

#include "gwcomm/nutcommands.h"
#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"

void CNutCommands::List(Request& r) {
    if (r.words.size() < 2) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    std::string& sub = r.words[1];
    for (char& ch : sub) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    if (sub == "UPS") {
        r.Out() += "BEGIN LIST UPS\nUPS " + m_settings.upsName + " " +
                   QuoteNutValue(m_settings.description) + "\nEND LIST UPS\n";
        return;
    }
    if (!NamesOurUps(r, 2)) {
        return;
    }
    const std::string& ups = r.words[2];
    if (sub == "VAR") {
        const auto s = m_snapshot();
        if (HasData(r, *s)) {
            // The prepared reply serves every client that spells the name as
            // it is configured.
            r.Out() += ups == m_settings.upsName ? s->listVar : FormatNutListVar(*s, ups);
        }
    } else if (sub == "CMD") {
        r.Reply("BEGIN LIST CMD " + ups);
        if (AnyCommands()) {
            for (const std::string& k : m_settings.commands) {
                r.Reply("CMD " + ups + " " + k);
            }
        }
        r.Reply("END LIST CMD " + ups);
    } else if (sub == "RW") {
        const auto s = m_snapshot();
        if (!HasData(r, *s)) {
            return;
        }
        r.Reply("BEGIN LIST RW " + ups);
        for (const NutVariable& v : s->variables) {
            if (FindNutWritable(v.first) != nullptr) {
                r.Reply("RW " + ups + " " + v.first + " " + QuoteNutValue(v.second));
            }
        }
        r.Reply("END LIST RW " + ups);
    } else if (sub == "CLIENT") {
        // As NUT's server: whoever may read sees the monitors' addresses.
        r.Reply("BEGIN LIST CLIENT " + ups);
        m_clients.ForEach([&](UpsServerClient& k) {
            if (k.loggedIn) {
                r.Reply("CLIENT " + ups + " " + k.address);
            }
        });
        r.Reply("END LIST CLIENT " + ups);
    } else if ((sub == "ENUM" || sub == "RANGE") && r.words.size() >= 4) {
        if (m_snapshot()->Find(r.words[3]) == nullptr) {
            r.Error("VAR-NOT-SUPPORTED");
        } else {
            const std::string tail = sub + " " + ups + " " + r.words[3];
            r.Reply("BEGIN LIST " + tail);
            const NutWritable* w = FindNutWritable(r.words[3]);
            if (sub == "RANGE" && w != nullptr) {
                r.Reply("RANGE " + ups + " " + r.words[3] + " \"" + std::to_string(w->low) +
                        "\" \"" + std::to_string(w->high) + "\"");
            }
            r.Reply("END LIST " + tail);
        }
    } else {
        r.Error("INVALID-ARGUMENT");
    }
}
