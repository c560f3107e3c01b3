// CUpsServer: serves this computer's UPS to other computers over the UPS
// management protocol of RFC 9271 (TCP), and answers the discovery datagrams
// of the network search (UDP, same port). One worker thread waits on epoll
// until a socket is ready or the next deadline of a connection comes; the
// status it serves is a snapshot that the UPS module replaces with Update, so
// the server runs and is tested without a UPS.
//
// Access: a client must give a user name and its password (an account's,
// or any name with the installation's access code, compared in constant
// time) before it can read anything or log in, unless anonymous read-only
// access is allowed. What it may do then is its account's: log in as a
// primary or secondary monitor, change the writable variables, run the
// instant commands it is given. A forced shutdown (FSD) is never accepted
// from the network.
//
// Guessing: after a wrong password the client's address waits before its
// next password is judged, longer after each one, and many wrong ones in a
// row block the address for a while, with one log line per block (see
// loginguard.h).
//
// Room: the computers that have logged in are always served: they are never
// refused or dropped to make room, only their idle time ends them. A
// connection that has not logged in has a short deadline, only a few of them
// are kept per address, and one that has sent nothing, or else one of the
// busiest address that is not logging in, gives way to a new connection when
// the server is full (see upsserverclients.h). Per client, replies wait in a
// bounded buffer: while it is full the server reads no more of that client's
// requests, so a slow reader costs a few kilobytes and loses nothing.
//
// Push: a logged-in client may ask (AWPUSH, our own monitors do) for a short
// datagram at every change of ups.status, on which it polls at once. The
// datagram goes only to the address of that client's connection and carries
// the token it chose, so a forged one can at most cause an extra poll.
//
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
#include "gwcomm/netsocket.h"
#include "gwcomm/nutaccount.h"
#include "gwcomm/nutsnapshot.h"
#include "gwcomm/nuttls.h"
#include "gwcomm/nutvariables.h"
#include "gwcomm/upsdriver.h"
#include "ovthread/ovthread.h"

class CLoginGuard;
class CNutCommands;
class CUpsServerClients;
struct UpsServerClient;

struct UpsServerSettings {
    // The addresses listened on, IPv4 or IPv6, separated by blanks or
    // commas ("127.0.0.1 ::1"); all IPv4 addresses by default, "::" all
    // IPv6 ones.
    std::string listenAddress = "0.0.0.0";
    int port = 8259;  // 0: any free port (see Port())
    // The installation's shared access code: one account that any user name
    // may use, as a primary monitor, with the instant commands when
    // allowCommands is set. Empty: none.
    std::string password;
    // The accounts of the accounts file (nutaccount.h). The server stays
    // off while there is neither an access code nor an account.
    std::vector<NutAccount> accounts;
    bool allowAnonymousRead = false;  // reads without logging in
    bool allowCommands = false;       // INSTCMD with the shared access code
    std::string upsName = "ups";      // the name this UPS is served under
    std::string description = "UPS";
    // Instant commands offered when allowed; each must be one that
    // NutCommandToUpsCommand knows.
    std::vector<std::string> commands = {"test.battery.start.quick", "test.battery.start.deep",
                                         "test.battery.stop", "shutdown.stop", "beeper.toggle"};
    int maxClients = 1024;          // connections in all
    int maxWaitingPerAddress = 16;  // connections of one address not logged in
    int loginTimeoutMs = 10000;     // a connection not logged in is closed after this
    std::size_t maxLine = 1024;     // bytes of one request line
    int idleMs = 300000;            // a logged-in client silent this long is disconnected
    bool answerDiscovery = true;
    // STARTTLS: the PEM certificate chain and its key. Both empty: not
    // offered; one that cannot be used is logged and TLS is not offered.
    std::string certFile;
    std::string keyFile;
    // After a wrong password: the address's wait before its next one, doubled
    // after each further one up to the longest; after blockAfter of them in a
    // row (0: never) the address is refused for blockMs.
    int failDelayMs = 1000;
    int failDelayMaxMs = 30000;
    int blockAfter = 10;
    int blockMs = 600000;
};

// The request of the network search and the start of the server's answer.
inline constexpr const char* kUpsDiscoverRequest = "AWUPS DISCOVER 1\n";
inline constexpr const char* kUpsDiscoverAnswer = "AWUPS HERE";
// The start of a status-change datagram: "AWUPS CHANGED <ups> <token>\n".
inline constexpr const char* kUpsChangedDatagram = "AWUPS CHANGED";

class AW_EXPORT CUpsServer : public COvThread {
public:
    CUpsServer();
    ~CUpsServer() override;

    // Binds the sockets and starts the worker. 1 on success; 0 when there
    // is neither an access code nor an account, the listen addresses are
    // not addresses, a socket cannot be bound (the port held by another
    // program, say; each logged), or the server already runs.
    int Start(const UpsServerSettings& settings);
    // Stops the worker and closes every connection. Safe to call twice.
    void Stop();
    // The TCP port actually bound (0 before Start succeeded).
    int Port() const { return m_port.load(); }
    // Connected clients right now.
    int ClientCount() const { return m_clientCount.load(); }
    // Whether STARTTLS is offered, and the sessions that turned to TLS so far.
    bool TlsOffered() const { return m_tls != nullptr; }
    int TlsSessions() const { return m_tlsSessions.load(); }
    // Clients logged in as monitoring computers (LOGIN) right now.
    int MonitorCount() const { return m_monitorCount.load(); }

    // Replaces the served snapshot. Thread-safe.
    void Update(const UpsStatus& status);
    // The same with variables already in protocol form; connected false makes
    // reads answer "ERR DATA-STALE". Thread-safe.
    void UpdateVariables(std::vector<NutVariable> variables, bool connected);
    // While set, ups.status carries FSD (this computer is shutting down and
    // its UPS will turn off, so the computers monitoring it go down first).
    void SetForcedShutdown(bool on);
    // Receives instant commands accepted from the network: 1 done, 0 failed.
    // Called on the server's worker thread.
    void SetCommandHandler(std::function<int(const UpsCommand&)> handler);
    // Receives the writable variables that a client with the right set
    // (FindNutWritable: the value is in range): 1 done, 0 failed. On the
    // server's worker thread.
    void SetVariableHandler(std::function<int(const std::string&, int)> handler);
    // What the server says of the UPS beside its readings. Thread-safe.
    void SetDevice(const NutDevice& device);
    // Receives the addresses of the monitoring computers logged in, whenever
    // they change (at most twice a second), on the server's worker thread.
    void SetMonitorsHandler(std::function<void(const std::vector<std::string>&)> handler);

    // The name of the server's thread (in /proc/<pid>/task/<tid>/comm and
    // top -H), so that its share of a process can be told apart.
    static constexpr const char* kThreadName = "aw-upsserver";

protected:
    void ThreadEntry() override;
    int Run() override;

private:
    // The parts of Start: the TCP listener (and beside it the discovery
    // socket on the same port), the epoll set, the connection table and the
    // command handlers. Each failure is logged and leaves nothing open.
    bool OpenListener(const NetAddress& address);
    void OpenDiscovery(const std::vector<NetAddress>& addresses);
    bool WatchSockets();
    void WireCommands();
    void CloseAll();
    void Wake();
    void AcceptClients(std::int64_t now);
    void AcceptFrom(int listener, std::int64_t now);
    void ReadClient(UpsServerClient& c, std::int64_t now);
    // Answers the complete lines while the output has room; false when it
    // answered none.
    bool ProcessInput(UpsServerClient& c, std::int64_t now);
    void WriteClient(UpsServerClient& c);
    // TLS: the session begins once STARTTLS's answer is out; the handshake
    // goes on as the socket allows (false while it is not over).
    void BeginTls(UpsServerClient& c);
    bool Handshake(UpsServerClient& c);
    void ReadTls(UpsServerClient& c, std::int64_t now);
    bool CanRead(const UpsServerClient& c) const;
    void Service(UpsServerClient& c, std::int64_t now, bool readable);
    void UpdateInterest(UpsServerClient& c);
    void SetListening(bool on);
    void AnswerDiscovery();
    void SendPushes();
    void ReportMonitors(std::int64_t now);
    void ForgetSocket(int fd);
    void MonitorLeft(const UpsServerClient& c, const char* how);
    std::shared_ptr<const NutSnapshot> CurrentSnapshot();
    void Rebuild();  // the snapshot from what is known; m_lock held

    UpsServerSettings m_settings;
    std::vector<int> m_listenFds;
    int m_udpFd = -1;
    int m_pushFd = -1;   // sends the datagrams when no discovery socket is bound
    int m_pushFd6 = -1;  // to clients of the IPv6 listeners
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::atomic<int> m_port{0};
    std::atomic<int> m_clientCount{0};
    std::atomic<int> m_monitorCount{0};
    std::atomic<bool> m_quit{false};
    std::unique_ptr<CUpsServerClients> m_clients;
    std::unique_ptr<CLoginGuard> m_guard;
    std::unique_ptr<CNutCommands> m_commands;
    std::unique_ptr<CTlsContext> m_tls;
    std::atomic<int> m_tlsSessions{0};
    std::int64_t m_acceptPausedUntil = 0;  // out of descriptors: accept again then
    std::int64_t m_refusedLoggedAt = -1;
    int m_refusedUnlogged = 0;
    std::atomic<bool> m_monitorsChanged{true};
    std::int64_t m_monitorsReportDue = 0;

    std::mutex m_lock;  // guards the members below
    std::vector<NutVariable> m_variables;
    bool m_hasData = false;
    bool m_connected = false;
    bool m_forcedShutdown = false;
    std::string m_pushedStatus;  // ups.status as last announced
    bool m_pushedConnected = false;
    bool m_pushPending = false;
    std::shared_ptr<const NutSnapshot> m_snapshot;
    NutDevice m_device;
    std::function<int(const UpsCommand&)> m_commandHandler;
    std::function<int(const std::string&, int)> m_variableHandler;
    std::function<void(const std::vector<std::string>&)> m_monitorsHandler;
};

// The addresses of a listen setting (UpsServerSettings::listenAddress):
// false when a word is no address, one is named twice, or none is named.
AW_EXPORT bool ParseListenAddresses(const std::string& text, std::vector<NetAddress>& addresses);

// Compares two secrets in time that depends only on their lengths' maximum.
AW_EXPORT bool SecretsEqual(const std::string& a, const std::string& b);
