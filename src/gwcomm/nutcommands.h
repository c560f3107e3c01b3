// CNutCommands: the network UPS server's answers to the protocol's commands,
// one family per file: the session (nutsessioncommands.cpp: who the client
// is, logging in and out, the server's own facts), reading and writing
// variables (nutgetcommands.cpp: GET, SET), lists (nutlistcommands.cpp:
// LIST) and instant commands (nutinstantcommands.cpp: INSTCMD). Commands and
// their sub-commands are matched without regard to case and the UPS name too,
// as NUT's own server does; replies name the UPS as the client spelled it, and
// words beyond those a command takes are ignored. Replies go to the client's
// output; nothing here touches a socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gwcomm/nutaccount.h"
#include "gwcomm/nutsnapshot.h"
#include "gwcomm/upsdriver.h"
#include "gwcomm/upsserverclient.h"

class CLoginGuard;
class CUpsServerClients;
struct UpsServerSettings;

class CNutCommands {
public:
    // What the commands read: the current snapshot, and the handler of
    // accepted instant commands (it may be empty: they then fail).
    using SnapshotSource = std::function<std::shared_ptr<const NutSnapshot>()>;
    using CommandRunner = std::function<int(const UpsCommand&)>;

    // guard judges wrong passwords by address (loginguard.h); the server
    // holds a PASSWORD line until guard lets it through.
    CNutCommands(const UpsServerSettings& settings, CUpsServerClients& clients, CLoginGuard& guard,
                 SnapshotSource snapshot, CommandRunner runCommand);

    // Answers one request line of client at now.
    void Handle(UpsServerClient& client, const std::string& line, std::int64_t now);

    // Receives a SET of a writable variable, its value in range: 1 done.
    void SetVariableSetter(std::function<int(const std::string&, int)> setter) {
        m_setVariable = std::move(setter);
    }

    // Whether STARTTLS is offered (the server has its certificate).
    void SetTlsOffered(bool offered) { m_tlsOffered = offered; }

    // Called after LOGIN and after LOGOUT of a logged-in client.
    void SetLoginHook(std::function<void(UpsServerClient&, bool loggedIn)> hook) {
        m_loginHook = std::move(hook);
    }

private:
    // What a command needs before its handler runs; the dispatcher answers
    // the error when it is missing, as NUT's command table flags its
    // commands.
    enum class Needs {
        kNothing,
        kRead,   // the access code, unless anonymous reads are allowed
        kLogin,  // a user name and its password, whatever the anonymous reads
    };
    // One request being answered.
    struct Request {
        UpsServerClient& client;
        std::vector<std::string>& words;  // words[0] the command, upper case
        std::int64_t now;

        std::string& Out() { return client.output; }
        void Reply(const std::string& line) {
            client.output += line;
            client.output += '\n';
        }
        void Error(const char* code) {
            client.output += "ERR ";
            client.output += code;
            client.output += '\n';
        }
    };
    using Handler = void (CNutCommands::*)(Request&);

    // nutsessioncommands.cpp
    void Ver(Request& r);
    void NetVer(Request& r);
    void Help(Request& r);
    void StartTls(Request& r);
    void Username(Request& r);
    void Password(Request& r);
    void Login(Request& r);
    void Logout(Request& r);
    void Primary(Request& r);
    void ForcedShutdown(Request& r);
    void Push(Request& r);
    // The guesser's address is blocked: logged once, its waiting
    // connections closed.
    void Block(UpsServerClient& guesser);
    // nutgetcommands.cpp
    void Get(Request& r);
    void Set(Request& r);
    // nutlistcommands.cpp
    void List(Request& r);
    // nutinstantcommands.cpp
    void InstCmd(Request& r);
    bool Offers(const std::string& command) const;
    // Whether any account may run an instant command.
    bool AnyCommands() const;
    // The account whose password this is, for the client's user name (an
    // account of that name, else the shared access code); nullptr if none.
    const NutAccount* Match(const UpsServerClient& client, const std::string& password) const;
    void Authenticate(UpsServerClient& client, const NutAccount& account, std::int64_t now);

    // Shared checks (nutcommands.cpp); each answers the error itself and
    // returns false.
    bool Allowed(Request& r, Needs needs);
    bool NamesOurUps(Request& r, std::size_t word);
    bool HasData(Request& r, const NutSnapshot& s);

    static const struct Entry {
        const char* name;
        Handler handler;
        Needs needs;
    } kCommands[];

    const UpsServerSettings& m_settings;
    CUpsServerClients& m_clients;
    CLoginGuard& m_guard;
    SnapshotSource m_snapshot;
    CommandRunner m_runCommand;
    std::function<void(UpsServerClient&, bool)> m_loginHook;
    std::function<int(const std::string&, int)> m_setVariable;
    bool m_tlsOffered = false;
    // The settings' accounts and, last, the shared access code's; fixed for
    // the server's life, so that clients may point into it.
    std::vector<NutAccount> m_accounts;
};
