// Dispatching a request line to its command, and the checks that several
// command families share.
#include "gwcomm/nutcommands.h"

#include <strings.h>

#include <cctype>

#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"
#include "ovapi/watch.h"

namespace {
constexpr const char* kModule = "GwComm.dll";
}

const CNutCommands::Entry CNutCommands::kCommands[] = {
    {"VER", &CNutCommands::Ver, Needs::kNothing},
    {"NETVER", &CNutCommands::NetVer, Needs::kNothing},
    {"PROTVER", &CNutCommands::NetVer, Needs::kNothing},
    {"HELP", &CNutCommands::Help, Needs::kNothing},
    {"STARTTLS", &CNutCommands::StartTls, Needs::kNothing},
    {"USERNAME", &CNutCommands::Username, Needs::kNothing},
    {"PASSWORD", &CNutCommands::Password, Needs::kNothing},
    {"LOGIN", &CNutCommands::Login, Needs::kLogin},
    {"LOGOUT", &CNutCommands::Logout, Needs::kNothing},
    {"PRIMARY", &CNutCommands::Primary, Needs::kLogin},
    {"MASTER", &CNutCommands::Primary, Needs::kLogin},
    {"FSD", &CNutCommands::ForcedShutdown, Needs::kNothing},
    {"AWPUSH", &CNutCommands::Push, Needs::kLogin},
    {"GET", &CNutCommands::Get, Needs::kRead},
    {"SET", &CNutCommands::Set, Needs::kLogin},
    {"LIST", &CNutCommands::List, Needs::kRead},
    {"INSTCMD", &CNutCommands::InstCmd, Needs::kLogin},
};

CNutCommands::CNutCommands(const UpsServerSettings& settings, CUpsServerClients& clients,
                           CLoginGuard& guard, SnapshotSource snapshot, CommandRunner runCommand)
    : m_settings(settings),
      m_clients(clients),
      m_guard(guard),
      m_snapshot(std::move(snapshot)),
      m_runCommand(std::move(runCommand)),
      m_accounts(settings.accounts) {
    if (!settings.password.empty()) {
        NutAccount shared;
        shared.secret = settings.password;
        shared.monitor = NutAccount::Monitor::kPrimary;
        shared.allCommands = settings.allowCommands;
        m_accounts.push_back(std::move(shared));
    }
}

const NutAccount* CNutCommands::Match(const UpsServerClient& c, const std::string& password) const {
    if (c.hasUsername) {
        for (const NutAccount& a : m_accounts) {
            if (!a.name.empty() && a.name == c.username) {
                return a.Accepts(password) ? &a : nullptr;
            }
        }
    }
    for (const NutAccount& a : m_accounts) {
        if (a.name.empty() && a.Accepts(password)) {
            return &a;
        }
    }
    return nullptr;
}

void CNutCommands::Authenticate(UpsServerClient& c, const NutAccount& account, std::int64_t now) {
    c.account = &account;
    c.authenticated = true;
    m_clients.Authenticated(c, now);
}

bool CNutCommands::AnyCommands() const {
    for (const NutAccount& a : m_accounts) {
        if (a.allCommands || !a.commands.empty()) {
            return true;
        }
    }
    return false;
}

void CNutCommands::Handle(UpsServerClient& client, const std::string& line, std::int64_t now) {
    std::vector<std::string> words;
    if (SplitNutLine(line, words) != NutSplit::kOk) {
        WatchLine(kModule, kWatchWarning, "UPS server: client %s sent a malformed line\n",
                  client.address.c_str());
        client.output += "ERR INVALID-ARGUMENT\n";
        return;
    }
    Request r{client, words, now};
    if (words.empty()) {
        // NUT's server answers a blank line as a command it does not know.
        r.Error("UNKNOWN-COMMAND");
        return;
    }
    for (char& ch : words[0]) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    for (const Entry& e : kCommands) {
        if (words[0] == e.name) {
            if (Allowed(r, e.needs)) {
                (this->*e.handler)(r);
            }
            return;
        }
    }
    WatchLine(kModule, kWatchDetail, "UPS server: unknown command from %s\n",
              client.address.c_str());
    r.Error("UNKNOWN-COMMAND");
}

bool CNutCommands::NamesOurUps(Request& r, std::size_t word) {
    if (r.words.size() <= word) {
        r.Error("INVALID-ARGUMENT");
        return false;
    }
    if (strcasecmp(r.words[word].c_str(), m_settings.upsName.c_str()) != 0) {
        r.Error("UNKNOWN-UPS");
        return false;
    }
    return true;
}

bool CNutCommands::Allowed(Request& r, Needs needs) {
    const UpsServerClient& c = r.client;
    if (needs == Needs::kNothing || c.authenticated) {
        return true;
    }
    if (needs == Needs::kRead) {
        if (m_settings.allowAnonymousRead) {
            return true;
        }
        r.Error("ACCESS-DENIED");
        return false;
    }
    r.Error(!c.hasUsername ? "USERNAME-REQUIRED"
                           : (!c.hasPassword ? "PASSWORD-REQUIRED" : "ACCESS-DENIED"));
    return false;
}

bool CNutCommands::HasData(Request& r, const NutSnapshot& s) {
    if (!s.hasData) {
        r.Error("DRIVER-NOT-CONNECTED");
        return false;
    }
    if (!s.connected) {
        r.Error("DATA-STALE");
        return false;
    }
    return true;
}
