// Reading and writing variables: GET (VAR, TYPE, DESC, NUMLOGINS, UPSDESC,
// CMDDESC) and SET VAR, which this server refuses (its variables are the
// UPS's readings).
#include <cctype>

#include "gwcomm/nutcommands.h"
#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"

namespace {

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
    } else if (sub == "VAR" || sub == "TYPE" || sub == "DESC") {
        if (r.words.size() < 4) {
            r.Error("INVALID-ARGUMENT");
            return;
        }
        const auto s = m_snapshot();
        if (!HasData(r, *s)) {
            return;
        }
        const NutVariable* v = s->Find(r.words[3]);
        if (v == nullptr) {
            r.Error("VAR-NOT-SUPPORTED");
        } else if (sub == "VAR") {
            r.Reply("VAR " + ups + " " + v->first + " " + QuoteNutValue(v->second));
        } else if (sub == "TYPE") {
            double d;
            r.Reply("TYPE " + ups + " " + v->first +
                    (ParseNutNumber(v->second, d) ? " NUMBER" : " STRING:64"));
        } else {
            r.Reply("DESC " + ups + " " + v->first + " \"Description unavailable\"");
        }
    } else if (sub == "CMDDESC") {
        if (r.words.size() < 4) {
            r.Error("INVALID-ARGUMENT");
        } else if (!Offers(r.words[3])) {
            r.Error("CMD-NOT-SUPPORTED");
        } else {
            r.Reply("CMDDESC " + ups + " " + r.words[3] + " \"Description unavailable\"");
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
    r.Error(m_snapshot()->Find(r.words[3]) != nullptr ? "READONLY" : "VAR-NOT-SUPPORTED");
}
