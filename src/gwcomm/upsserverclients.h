// CUpsServerClients: the network UPS server's connections and the rules that
// keep its monitoring computers served. A connection that has not given the
// access code is only waiting: it has a short deadline from its connection,
// and at most a few such connections are kept per address. When room must be
// made (the server is full, or an address has its few), a waiting connection
// gives way: first the oldest that has sent nothing, then, of the addresses
// with the most connections, the oldest that has not begun to log in; one in
// the middle of its login never does (the newcomer is refused instead). A
// connection that has logged in is never dropped to make room; it only ends
// when it leaves or stays silent for the idle time. Every rule takes the time
// as an argument, so the table is tested with a clock of the test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/upsserverclient.h"

class AW_EXPORT CUpsServerClients {
public:
    struct Limits {
        int maxClients = 1024;          // connections in all
        int maxWaitingPerAddress = 16;  // of one address, not logged in
        int loginTimeoutMs = 10000;     // from the connection to the access code
        int idleMs = 300000;            // silence that ends a logged-in connection
        std::size_t maxLine = 1024;
    };

    explicit CUpsServerClients(const Limits& limits);
    ~CUpsServerClients();
    CUpsServerClients(const CUpsServerClients&) = delete;
    CUpsServerClients& operator=(const CUpsServerClients&) = delete;

    // A new connection on fd from peer at now. Room is made by
    // the rules above; the connections that made room are retired. Returns
    // the new client, or nullptr when every place is held by a connection
    // that has logged in (the caller then closes fd).
    UpsServerClient* Admit(int fd, const NetAddress& peer, std::int64_t now);
    // The client gave the access code: it leaves the queue of waiting
    // connections and counts from now on by its idle time.
    void Authenticated(UpsServerClient& client, std::int64_t now);
    // The client sent something.
    void Activity(UpsServerClient& client, std::int64_t now);
    // The client waits until `until` (its held line, UpsServerClient); a
    // deadline like the others.
    void Hold(UpsServerClient& client, std::int64_t until);
    // The held clients whose wait is over at now, no longer held.
    std::vector<UpsServerClient*> TakeDueHeld(std::int64_t now);
    // LOGIN (true) or its end: the count of monitoring computers follows.
    void SetLoggedIn(UpsServerClient& client, bool loggedIn);
    // Takes the client out of every count; it stays allocated, with its fd
    // open, until the next Sweep. A second call changes nothing.
    void Retire(UpsServerClient& client, const char* reason);
    // Retires every client whose deadline has passed at now.
    void Expire(std::int64_t now);
    // The earliest deadline of any client, or -1 when there is none.
    std::int64_t NextDeadline() const;
    // Calls close for each retired client, then frees them.
    void Sweep(const std::function<void(UpsServerClient&)>& close);

    // Live (not retired) clients, in the order they came.
    void ForEach(const std::function<void(UpsServerClient&)>& f) const;
    int Count() const { return m_count; }
    int Waiting() const { return static_cast<int>(m_waiting.size()); }
    int LoggedIn() const { return m_loggedIn; }
    const Limits& GetLimits() const { return m_limits; }

private:
    void Unqueue(UpsServerClient& client);
    void Unhold(UpsServerClient& client);
    // The waiting client that makes room (see above), of peer only when
    // given; nullptr when none may.
    UpsServerClient* GiveWay(const NetAddress* peer) const;

    Limits m_limits;
    std::list<std::unique_ptr<UpsServerClient>> m_all;  // live and retired
    std::list<UpsServerClient*> m_waiting;              // not logged in, by connection time
    std::list<UpsServerClient*> m_known;                // logged in, least recently active first
    std::list<UpsServerClient*> m_held;                 // waiting for their address's turn
    std::unordered_map<NetAddress, int, NetAddressHash> m_waitingFrom;
    std::unordered_map<NetAddress, int, NetAddressHash>
        m_countFrom;  // live connections per address
    int m_count = 0;
    int m_loggedIn = 0;
    int m_retired = 0;
};
