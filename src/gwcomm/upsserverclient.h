// UpsServerClient: one connection of the network UPS server, with its
// protocol session (who it is, what it has proven) and its bounded buffers.
// The connection table (CUpsServerClients) owns it; the command handlers
// (CNutCommands) change its session.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "gwcomm/netsocket.h"
#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/nuttls.h"

struct NutAccount;

struct UpsServerClient {
    explicit UpsServerClient(std::size_t maxLine) : input(maxLine) {}

    int fd = -1;
    NetAddress peer;      // of either family
    std::string address;  // its text form, for replies and log lines
    std::int64_t connectedAt = 0;
    std::int64_t lastActivity = 0;
    CNutLineBuffer input;
    std::string output;

    // Session.
    std::string username;
    const NutAccount* account = nullptr;  // whose password it gave
    bool hasUsername = false;
    bool hasPassword = false;
    bool authenticated = false;  // gave an account's password
    bool loggedIn = false;       // LOGIN: a computer that this UPS feeds
    int passwordFailures = 0;
    bool closing = false;  // close once the output is written
    // A PASSWORD line waiting for its address's turn (CLoginGuard), until
    // heldUntil; while it waits, nothing more is read from the client.
    std::string heldLine;
    std::int64_t heldUntil = 0;
    // STARTTLS was answered: the session turns to TLS once the answer is
    // out, and nothing more is read in the clear.
    bool tlsRequested = false;
    std::unique_ptr<CTlsSession> tls;
    bool tlsWantsWrite = false;  // the session waits for the socket to take bytes
    // Where status changes are announced (AWPUSH); port 0: not at all.
    int pushPort = 0;
    std::string pushToken;

    // Kept by the connection table.
    bool retired = false;  // out of every count; closed at the next sweep
    const char* retireReason = nullptr;
    unsigned watched = 0;  // the epoll events registered for fd
    std::list<UpsServerClient*>::iterator queueIt;
    bool inWaiting = false;  // in the table's queue of those that have not logged in
    bool sentAnything = false;
    std::list<UpsServerClient*>::iterator heldIt;
    bool held = false;  // in the table's list of held clients

    // Has begun to log in (a user name or a password given) and not ended.
    bool LoggingIn() const {
        return !authenticated && (hasUsername || hasPassword || passwordFailures > 0);
    }
};
