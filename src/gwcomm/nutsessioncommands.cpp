// The session commands: what the server is, who the client is, logging in
// and out, and the requests that this server refuses from the network.
#include <algorithm>
#include <cctype>

#include "gwcomm/loginguard.h"
#include "gwcomm/nutcommands.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
constexpr const char* kProtocolVersion = "1.3";
constexpr const char* kServerVersion = "Ampwarden UPS server 1.0";
constexpr int kMaxPasswordFailures = 3;
constexpr std::size_t kMinPushToken = 16;
constexpr std::size_t kMaxPushToken = 64;

bool TokenOk(const std::string& token) {
    if (token.size() < kMinPushToken || token.size() > kMaxPushToken) {
        return false;
    }
    for (char ch : token) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CNutCommands::Ver(Request& r) {
    r.Reply(kServerVersion);
}

void CNutCommands::NetVer(Request& r) {
    r.Reply(kProtocolVersion);
}

void CNutCommands::Help(Request& r) {
    r.Reply(
        "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
        "PRIMARY MASTER FSD STARTTLS");
}

void CNutCommands::StartTls(Request& r) {
    if (r.client.tls || r.client.tlsRequested) {
        r.Error("ALREADY-SSL-MODE");
    } else if (!m_tlsOffered) {
        r.Error("FEATURE-NOT-CONFIGURED");
    } else {
        r.Reply("OK STARTTLS");
        r.client.tlsRequested = true;
    }
}

void CNutCommands::Username(Request& r) {
    UpsServerClient& c = r.client;
    if (r.words.size() < 2) {
        r.Error("INVALID-ARGUMENT");
    } else if (c.hasUsername) {
        r.Error("ALREADY-SET-USERNAME");
    } else {
        c.hasUsername = true;
        c.username = r.words[1];
        if (c.hasPassword) {
            Authenticate(c, *c.account, r.now);
        }
        r.Reply("OK");
    }
}

void CNutCommands::Password(Request& r) {
    UpsServerClient& c = r.client;
    if (r.words.size() < 2) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    if (c.hasPassword) {
        r.Error("ALREADY-SET-PASSWORD");
        return;
    }
    const bool shared = std::any_of(m_accounts.begin(), m_accounts.end(),
                                    [](const NutAccount& a) { return a.name.empty(); });
    if (!c.hasUsername && !shared) {
        // Only named accounts: whose password this is cannot be told yet.
        r.Error("USERNAME-REQUIRED");
        return;
    }
    if (const NutAccount* account = Match(c, r.words[1])) {
        m_guard.Succeeded(c.peer);
        c.hasPassword = true;
        c.account = account;
        // The shared code before a user name: the session begins with it.
        if (c.hasUsername) {
            Authenticate(c, *account, r.now);
        }
        r.Reply("OK");
        return;
    }
    ++c.passwordFailures;
    // Told per block, not per guess: a guesser must not fill the disk.
    if (WatchWanted(kModule, kWatchDetail)) {
        WatchLine(kModule, kWatchDetail, "UPS server: client %s gave a wrong password\n",
                  c.address.c_str());
    }
    r.Error("INVALID-PASSWORD");
    if (c.passwordFailures >= kMaxPasswordFailures) {
        c.closing = true;
    }
    if (m_guard.Failed(c.peer, r.now)) {
        Block(c);
    }
}

void CNutCommands::Block(UpsServerClient& guesser) {
    const CLoginGuard::Limits& limits = m_guard.GetLimits();
    WatchLine(kModule, kWatchWarning,
              "UPS server: %s blocked for %d s after %d wrong passwords in a row\n",
              guesser.address.c_str(), limits.blockMs / 1000, limits.blockAfter);
    guesser.closing = true;
    // Its other connections that have not logged in go with it; those that
    // have gave the access code already.
    const NetAddress peer = guesser.peer;
    m_clients.ForEach([&](UpsServerClient& c) {
        if (c.peer == peer && !c.authenticated && &c != &guesser) {
            m_clients.Retire(c, "its address is blocked");
        }
    });
}

void CNutCommands::Login(Request& r) {
    if (!NamesOurUps(r, 1)) {
        return;
    }
    UpsServerClient& c = r.client;
    if (c.loggedIn) {
        r.Error("ALREADY-LOGGED-IN");
        return;
    }
    if (c.account->monitor == NutAccount::Monitor::kNone) {
        r.Error("ACCESS-DENIED");
        return;
    }
    m_clients.SetLoggedIn(c, true);
    WatchLine(kModule, kWatchProgress, "UPS server: monitor %s logged in\n", c.address.c_str());
    r.Reply("OK");
    if (m_loginHook) {
        m_loginHook(c, true);
    }
}

void CNutCommands::Logout(Request& r) {
    UpsServerClient& c = r.client;
    r.Reply("OK Goodbye");
    c.closing = true;
    if (c.loggedIn) {
        m_clients.SetLoggedIn(c, false);
        if (m_loginHook) {
            m_loginHook(c, false);
        }
    }
}

void CNutCommands::Primary(Request& r) {
    if (!NamesOurUps(r, 1)) {
        return;
    }
    if (r.client.account->monitor != NutAccount::Monitor::kPrimary) {
        r.Error("ACCESS-DENIED");
        return;
    }
    r.Reply(r.words[0] == "PRIMARY" ? "OK PRIMARY-GRANTED" : "OK MASTER-GRANTED");
}

void CNutCommands::ForcedShutdown(Request& r) {
    // Only this computer's shutdown sequence may tell the room to go down.
    WatchLine(kModule, kWatchWarning, "UPS server: forced shutdown from %s refused\n",
              r.client.address.c_str());
    r.Error("ACCESS-DENIED");
}

// AWPUSH <port> <token>: our own monitors ask to be told of every status
// change by a datagram to <port> at their own address, carrying <token>, so
// that they poll at once. Clients of the plain protocol never ask and never
// receive one.
void CNutCommands::Push(Request& r) {
    if (r.words.size() < 3) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    const std::string& port = r.words[1];
    int value = 0;
    bool ok = !port.empty() && port.size() <= 5;
    for (char ch : port) {
        ok = ok && std::isdigit(static_cast<unsigned char>(ch));
        value = value * 10 + (ch - '0');
    }
    if (!ok || value < 1 || value > 65535 || !TokenOk(r.words[2])) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    r.client.pushPort = value;
    r.client.pushToken = r.words[2];
    r.Reply("OK");
}
