// CSmtpLink: a small SMTP client over libcurl. It sends one plain-text UTF-8
// message per call: STARTTLS whenever the server offers it ("smtps://" for a
// server that speaks TLS from the start), AUTH only when credentials are
// set, the server's certificate checked against the system's authorities
// (or WARNING "cafile"), every step bounded by WARNING "sendtimeout"
// seconds. The password is never written to any log.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"

class CSendAbort;

class AW_EXPORT CSmtpLink {
public:
    // defaultFrom: the sender address used while no mailbox is set.
    explicit CSmtpLink(const char* defaultFrom);
    CSmtpLink(const CSmtpLink& other) = default;
    CSmtpLink& operator=(const CSmtpLink& other) = default;
    // Clears the stored password from memory.
    virtual ~CSmtpLink();

    // The sender mailbox (envelope and From header); null or empty: the
    // default sender address.
    void SetLocaAddress(const char* mailbox);
    // The server as "host", "host:port" or a URL "smtp://host:port" /
    // "smtps://host:port" (port 25 when none is given), and the credentials:
    // user null or empty means no authentication.
    void SetSmtpServer(const char* server, const char* user, const char* password);
    // What ends a send under way from another thread (null: nothing); a
    // copy of the link shares it.
    void SetAbort(std::shared_ptr<CSendAbort> abort) { m_pAbort = std::move(abort); }

    // Sends one message to one address. Nonzero when the server accepted
    // it; 0 when an address holds a line break, another control character,
    // "<" or ">" (refused: such an address could add recipients or headers),
    // or the server is down, refuses, or does not answer in time (the whole
    // exchange, QUIT included, takes at most WARNING "sendtimeout"
    // seconds), or the send was aborted. Line
    // breaks in the subject are folded into blanks. attachment is not
    // supported and must be null (nonzero attachment: 0).
    int SendTo(const char* to, const char* subject, const char* body, const char* attachment);

    // Why the last SendTo failed (empty after a success), without secrets.
    const std::string& LastError() const { return m_lastError; }

private:
    std::string m_defaultFrom;
    std::string m_mailbox;
    std::string m_server;
    std::string m_user;
    std::string m_password;
    bool m_auth = false;
    std::string m_lastError;
    std::shared_ptr<CSendAbort> m_pAbort;
};
