// CRemoteDriver: a UPS served by another computer (link kind 2), read over
// the UPS management protocol of RFC 9271 from ip:netport. It works against
// another Ampwarden and against any server of that protocol. Each poll reads
// LIST VAR and maps ups.status and the usual variables to a UpsStatus; a poll
// fails (so the module reports the UPS disconnected) while the server cannot
// be reached, answers "ERR DATA-STALE" or "ERR DRIVER-NOT-CONNECTED", reports
// "WAIT", or sends something that is not a reply (over-long lines included).
// A lost connection is made again at the next poll. When the module gives it
// a change handler, it asks the server (AWPUSH, which another Ampwarden
// knows) to announce every status change by a datagram, and calls the
// handler on each, so FSD and a mains failure are seen at once whatever the
// polling interval; a server that does not know the request is polled as
// before. With TLS required, the driver asks for STARTTLS before it gives
// its user name and talks to no server whose certificate it cannot check.
// Log lines go to the watch log under "GwComm.dll"; the password is never
// logged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/nuttls.h"
#include "gwcomm/remotepushlistener.h"
#include "gwcomm/upsdriver.h"

struct RemoteSettings {
    std::string address = "127.0.0.1";  // CONFIG ip, dotted IPv4
    int port = 8259;                    // CONFIG netport
    std::string password;               // CONFIG netver; empty: not monitored
    std::string username = "monitor";   // any name for another Ampwarden
    std::string upsName;                // empty: the first of LIST UPS
    // TLS only (STARTTLS), the server's certificate checked against caFile
    // (empty: the system's authorities) for certName (empty: address).
    bool tls = false;
    std::string caFile;
    std::string certName;
    int timeoutMs = 3000;        // one connect or one reply
    std::size_t maxLine = 4096;  // longest reply line accepted, bytes
};

class AW_EXPORT CRemoteDriver : public CUpsDriver {
public:
    explicit CRemoteDriver(const RemoteSettings& settings);
    ~CRemoteDriver() override;

    int Open() override;
    int Poll(UpsStatus& status) override;
    // Tests, cancelling a test or a turn-off and the beeper are passed on as
    // instant commands; turning the remote UPS off (or a timed test, which
    // the protocol cannot express) is refused: that UPS feeds the server's
    // computer, which shuts down on its own terms.
    int Command(const UpsCommand& command) override;
    void Close() override;
    // Logs out of the server and waits for its answer (at most one reply
    // time-out), so that the server has let this client go when it returns,
    // then closes. 1 when the server answered, 0 when there was no
    // connection or no answer (closed all the same).
    int LogOut();
    bool Info(UpsInfo& info) const override;
    const char* Name() const override { return "remote"; }
    void SetChangeHandler(std::function<void()> handler) override {
        m_onChange = std::move(handler);
    }
    // Whether the server announces its changes to this driver now.
    bool Pushed() const { return m_push != nullptr; }

    // The UPS name in use (after a successful Open).
    const std::string& UpsName() const { return m_ups; }

    // Maps LIST VAR's variables to a status. False when ups.status is missing
    // or says WAIT. Pure, for the tests.
    static bool MapVariables(const std::vector<std::pair<std::string, std::string>>& vars,
                             UpsStatus& status);

private:
    int Connect();
    // STARTTLS and the handshake, within the reply time-out: 1, or 0 (the
    // connection then closed).
    int StartTls();
    // The connection's bytes, in the clear or through its TLS session.
    int Send(const std::string& bytes);
    // >0 bytes read, 0 closed or failed, -1 nothing yet (wait and retry).
    long Receive(char* buf, std::size_t size);
    int Request(const std::string& line, std::string& reply);
    int ReadLine(std::string& line);
    int ReadVariables(std::vector<std::pair<std::string, std::string>>& vars);
    void AskForNotices();

    RemoteSettings m_settings;
    int m_fd = -1;
    std::unique_ptr<CTlsContext> m_tlsContext;
    std::unique_ptr<CTlsSession> m_tls;
    std::string m_ups;
    CNutLineBuffer m_input;
    UpsInfo m_info;
    bool m_hasInfo = false;
    bool m_loggedFailure = false;  // a failing server is logged once, not every poll
    std::function<void()> m_onChange;
    std::unique_ptr<CRemotePushListener> m_push;
    bool m_loggedNoPush = false;
};

// The driver for link kind 2.
AW_EXPORT std::unique_ptr<CUpsDriver> MakeRemoteDriver(const RemoteSettings& settings);
