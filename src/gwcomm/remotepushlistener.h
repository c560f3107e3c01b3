// CRemotePushListener: the remote UPS driver's ear for the server's status
// changes. It waits on a UDP socket of its own for the server's short
// "changed" datagram and then calls its handler, on which the module polls
// the server at once instead of at its next interval. A datagram counts only
// from the server's address and with the token this listener chose (given to
// the server over the logged-in connection), and the handler runs at most
// every 100 ms, so a forged or repeated datagram can at most cause an extra
// poll. Everything it knows it learns again from the poll: the datagram
// carries no status.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "contracts/export.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CRemotePushListener : public COvThread {
public:
    CRemotePushListener();
    ~CRemotePushListener() override;

    // Opens a socket on localAddress (host order; the address of this end of
    // the connection to the server), port chosen by the system, and starts
    // waiting. 1 on success, 0 when the socket or the thread cannot be had.
    int Start(std::uint32_t localAddress, std::uint32_t serverAddress, const std::string& upsName,
              std::function<void()> onChange);
    // Stops waiting and closes the socket. Safe to call twice.
    void Stop();

    int Port() const { return m_port; }
    // The token to give the server: 32 letters and digits, new for each Start.
    const std::string& Token() const { return m_token; }
    // Datagrams that counted so far (for the tests).
    int Heard() const { return m_heard.load(); }

protected:
    int Run() override;

private:
    void Receive(std::int64_t now);

    int m_fd = -1;
    int m_stopFd = -1;
    int m_port = 0;
    std::uint32_t m_server = 0;
    std::string m_token;
    std::string m_expected;  // the whole datagram that counts
    std::function<void()> m_onChange;
    std::int64_t m_lastCall = -1;
    bool m_callPending = false;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_heard{0};
};
