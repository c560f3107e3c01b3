// CUpsServer: serves this computer's UPS to other computers over the UPS
// management protocol of RFC 9271 (TCP), and answers the discovery datagrams
// of the network search (UDP, same port). One worker thread polls every
// socket; the status it serves is a snapshot that the UPS module replaces
// with Update, so the server runs and is tested without a UPS.
//
// Access: a client must give a user name (any) and the password (the
// installation's access code, compared in constant time) before it can read
// anything or log in, unless anonymous read-only access is allowed. Instant
// commands are refused unless allowed; a forced shutdown (FSD) is never
// accepted from the network. Clients, line length and idle time are bounded.
// Diagnostics go to the watch log under "GwComm.dll".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/upsdriver.h"
#include "ovthread/ovthread.h"

struct UpsServerSettings {
    std::string listenAddress = "0.0.0.0";  // dotted IPv4; all addresses by default
    int port = 8259;                        // 0: any free port (see Port())
    std::string password;                   // empty: the server stays off
    bool allowAnonymousRead = false;        // reads without logging in
    bool allowCommands = false;             // INSTCMD from the network
    std::string upsName = "ups";
    std::string description = "UPS";
    // Instant commands offered when allowed; each must be one that
    // NutCommandToUpsCommand knows.
    std::vector<std::string> commands = {"test.battery.start.quick", "test.battery.start.deep",
                                         "test.battery.stop", "shutdown.stop", "beeper.toggle"};
    int maxClients = 64;
    std::size_t maxLine = 1024;  // bytes of one request line
    int idleMs = 300000;         // a client silent this long is disconnected
    bool answerDiscovery = true;
};

// One variable as served: name, value.
using NutVariable = std::pair<std::string, std::string>;

// The request of the network search and the start of the server's answer.
inline constexpr const char* kUpsDiscoverRequest = "AWUPS DISCOVER 1\n";
inline constexpr const char* kUpsDiscoverAnswer = "AWUPS HERE";

class AW_EXPORT CUpsServer : public COvThread {
public:
    CUpsServer();
    ~CUpsServer() override;

    // Binds the sockets and starts the worker. 1 on success; 0 when the
    // password is empty, the address is not IPv4, a socket cannot be bound
    // (each logged), or the server already runs.
    int Start(const UpsServerSettings& settings);
    // Stops the worker and closes every connection. Safe to call twice.
    void Stop();
    // The TCP port actually bound (0 before Start succeeded).
    int Port() const { return m_port.load(); }
    // Connected clients right now.
    int ClientCount() const { return m_clientCount.load(); }

    // Replaces the served snapshot. Thread-safe.
    void Update(const UpsStatus& status);
    // The same with variables already in protocol form; connected false makes
    // reads answer "ERR DATA-STALE". Thread-safe.
    void UpdateVariables(std::vector<NutVariable> variables, bool connected);
    // While set, ups.status carries FSD (the shutdown sequence is turning
    // the UPS off, so that monitoring computers shut down first).
    void SetForcedShutdown(bool on);
    // Receives instant commands accepted from the network: 1 done, 0 failed.
    // Called on the server's worker thread.
    void SetCommandHandler(std::function<int(const UpsCommand&)> handler);

protected:
    int Run() override;

private:
    struct Client;
    struct Snapshot;
    void CloseAll();
    void AcceptClients();
    void ReadClient(Client& c);
    void WriteClient(Client& c);
    void HandleLine(Client& c, const std::string& line);
    void AnswerDiscovery();
    std::shared_ptr<const Snapshot> CurrentSnapshot();

    UpsServerSettings m_settings;
    int m_listenFd = -1;
    int m_udpFd = -1;
    std::atomic<int> m_port{0};
    std::atomic<int> m_clientCount{0};
    std::vector<std::unique_ptr<Client>> m_clients;

    std::mutex m_lock;  // guards the members below
    std::vector<NutVariable> m_variables;
    bool m_hasData = false;
    bool m_connected = false;
    bool m_forcedShutdown = false;
    std::uint64_t m_version = 0;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::function<int(const UpsCommand&)> m_commandHandler;
};

// The protocol's variables for a status snapshot (ups.status and the
// measurements, when the UPS gives them).
AW_EXPORT std::vector<NutVariable> UpsStatusToNutVariables(const UpsStatus& status);

// The UPS command for an instant command name; false for a name this system
// does not offer.
AW_EXPORT bool NutCommandToUpsCommand(const std::string& name, UpsCommand& command);

// Compares two secrets in time that depends only on their lengths' maximum.
AW_EXPORT bool SecretsEqual(const std::string& a, const std::string& b);
