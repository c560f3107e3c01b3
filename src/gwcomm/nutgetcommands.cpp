// Reading and writing variables: GET (VAR, TYPE, DESC, NUMLOGINS, UPSDESC,
// CMDDESC) and SET VAR, which changes the few settings the server serves
// (nutvariables.h) for an account that may set; the readings are read-only.
#include <cctype>
#include <cmath>

#include "gwcomm/nutcommands.h"
#include "gwcomm/nutdescriptions.h"
#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";

void Upper(std::string& word) {
    for (char& ch : word) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
}

}  // namespace

void CNutCommands::Get(Request& r) {
    if (r.words.size() < 3) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    std::string& sub = r.words[1];
    Upper(sub);
    if (!NamesOurUps(r, 2)) {
        return;
    }
    const std::string& ups = r.words[2];
    if (sub == "NUMLOGINS") {
        r.Reply("NUMLOGINS " + ups + " " + std::to_string(m_clients.LoggedIn()));
    } else if (sub == "UPSDESC") {
        r.Reply("UPSDESC " + ups + " " + QuoteNutValue(m_settings.description));
    } else if (r.words.size() < 4) {
        r.Error("INVALID-ARGUMENT");
    } else if (sub == "DESC") {
        // As NUT's server: a text for any name, with or without data.
        const char* text = NutVariableDescription(r.words[3]);
        r.Reply("DESC " + ups + " " + r.words[3] + " " +
                QuoteNutValue(text != nullptr ? text : "Description unavailable"));
    } else if (sub == "CMDDESC") {
        const char* text = NutCommandDescription(r.words[3]);
        if (!Offers(r.words[3])) {
            r.Error("CMD-NOT-SUPPORTED");
        } else {
            r.Reply("CMDDESC " + ups + " " + r.words[3] + " " +
                    QuoteNutValue(text != nullptr ? text : "Description unavailable"));
        }
    } else if (sub == "VAR" || sub == "TYPE") {
        const auto s = m_snapshot();
        if (!HasData(r, *s)) {
            return;
        }
        const NutVariable* v = s->Find(r.words[3]);
        double d;
        if (v == nullptr) {
            r.Error("VAR-NOT-SUPPORTED");
        } else if (sub == "VAR") {
            r.Reply("VAR " + ups + " " + v->first + " " + QuoteNutValue(v->second));
        } else if (FindNutWritable(v->first) != nullptr) {
            r.Reply("TYPE " + ups + " " + v->first + " RW RANGE NUMBER");
        } else {
            r.Reply("TYPE " + ups + " " + v->first +
                    (ParseNutNumber(v->second, d) ? " NUMBER" : " STRING:64"));
        }
    } else {
        r.Error("INVALID-ARGUMENT");
    }
}

void CNutCommands::Set(Request& r) {
    if (r.words.size() < 5) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    Upper(r.words[1]);
    if (r.words[1] != "VAR") {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    if (!NamesOurUps(r, 2)) {
        return;
    }
    const std::string& name = r.words[3];
    const NutWritable* w = FindNutWritable(name);
    if (m_snapshot()->Find(name) == nullptr) {
        r.Error("VAR-NOT-SUPPORTED");
        return;
    }
    if (w == nullptr) {
        r.Error("READONLY");
        return;
    }
    const char* from = r.client.address.c_str();
    if (!r.client.account->maySet) {
        WatchLine(kModule, kWatchWarning,
                  "UPS server: SET %s from %s refused: its account may not set\n", name.c_str(),
                  from);
        r.Error("ACCESS-DENIED");
        return;
    }
    double value = 0;
    if (!ParseNutNumber(r.words[4], value) || value != std::floor(value) || value < w->low ||
        value > w->high) {
        r.Error("INVALID-VALUE");
        return;
    }
    const int whole = static_cast<int>(value);
    WatchLine(kModule, kWatchProgress, "UPS server: %s set to %d by %s (%s)\n", name.c_str(), whole,
              from, r.client.username.c_str());
    if (m_setVariable && m_setVariable(name, whole)) {
        r.Reply("OK");
    } else {
        r.Error("SET-FAILED");
    }
}
