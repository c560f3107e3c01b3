// TLS for the UPS management protocol's STARTTLS, over OpenSSL: a server
// context from a certificate chain and its key, a client context that
// checks the server's certificate against a file of authorities (or the
// system's) and its name, and one session per connection over a
// non-blocking socket. Nothing here blocks; each call says what the socket
// must become before it can go on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "contracts/export.h"

struct ssl_st;
struct ssl_ctx_st;

// What a session's call came to.
enum class TlsIo {
    kDone,       // bytes moved (the count is returned beside), or the handshake ended
    kWantRead,   // wait until the socket is readable, then call again
    kWantWrite,  // wait until it is writable
    kClosed,     // the peer ended the session
    kFailed,     // the session cannot go on (the reason in Error())
};

class AW_EXPORT CTlsContext {
public:
    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    // A server's: the PEM chain in certFile (its own certificate first) and
    // the key in keyFile. nullptr, with error set, when either cannot be
    // read or they do not belong together.
    static std::unique_ptr<CTlsContext> ForServer(const std::string& certFile,
                                                  const std::string& keyFile, std::string& error);
    // A client's: the server's certificate must chain to an authority of
    // caFile (empty: the system's); each session checks its name.
    static std::unique_ptr<CTlsContext> ForClient(const std::string& caFile, std::string& error);

    ssl_ctx_st* Handle() const { return m_ctx; }

private:
    explicit CTlsContext(ssl_ctx_st* ctx) : m_ctx(ctx) {}
    ssl_ctx_st* m_ctx;
};

class AW_EXPORT CTlsSession {
public:
    // A session on fd (which stays the caller's): the server side, or the
    // client side checking that the server's certificate names peerName.
    CTlsSession(const CTlsContext& context, int fd, bool server,
                const std::string& peerName = std::string());
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    bool Valid() const { return m_ssl != nullptr; }
    // Goes on with the handshake; kDone once it is over.
    TlsIo Handshake();
    bool Established() const;
    // Reads up to size bytes into buf (count set when kDone).
    TlsIo Read(char* buf, std::size_t size, std::size_t& count);
    // Whether bytes already decrypted wait to be read.
    bool Pending() const;
    // Writes up to size bytes (count set when kDone).
    TlsIo Write(const char* buf, std::size_t size, std::size_t& count);
    // Says goodbye, without waiting for the answer.
    void Close();
    // The protocol version and why the last call failed, for log lines.
    std::string Version() const;
    const std::string& Error() const { return m_error; }

private:
    TlsIo Result(int r);
    ssl_st* m_ssl = nullptr;
    std::string m_error;
};
