// A modem on a pseudo-terminal for the pager and GSM dialogue tests: it
// reads AT commands ended by a carriage return (and, after it has prompted
// with ">", a PDU ended by Ctrl-Z), echoes them while echo is on (until
// ATE0), and answers each with what the test's responder returns: a reply
// such as "\r\nOK\r\n", "" to stay silent, kHangUp to close the line, or
// kLostPrompt to wait for a PDU without the ">" ever reaching the line. As
// GSM modems do, ESC while it waits for a PDU drops what came of it and
// answers OK (the unit "\x1b" is recorded); in command state ESC is
// ignored, and so is everything else until the PDU's end while it waits.
// The link reaches it as port kModemPort through the [PORTS] table of the
// program directory's settings file.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ovcomm/ptyfixture.h"
#include "support/tempdir.h"

inline constexpr int kModemPort = 7;
inline const std::string kHangUp = "\x01hang up";
inline const std::string kLostPrompt = "\x01lost prompt";
inline const std::string kEscape = "\x1b";

class FakeModem {
public:
    using Responder = std::function<std::string(const std::string& unit)>;

    // Maps kModemPort to the modem in home's settings file.
    FakeModem(const TempDir& home, Responder responder, bool echo = true)
        : responder_(std::move(responder)), echo_(echo) {
        WriteText(home.file("ampwarden.ini"),
                  "[PORTS]\nCOM" + std::to_string(kModemPort) + "=" + pty_.slavePath() + "\n");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeModem() {
        stop_ = true;
        thread_.join();
    }
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // Every command (without its carriage return) and PDU (without Ctrl-Z)
    // received so far.
    std::vector<std::string> Units() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return units_;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const std::string& u : Units()) {
            if (u.rfind("AT", 0) == 0) {
                out.push_back(u);
            }
        }
        return out;
    }

private:
    void Serve() {
        std::string pending;
        bool pdu = false;
        char buf[512];
        while (!stop_) {
            pollfd p = {pty_.master(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) {
                continue;
            }
            const ssize_t n = read(pty_.master(), buf, sizeof buf);
            if (n <= 0) {
                continue;  // no link on the slave yet
            }
            for (ssize_t i = 0; i < n && !hungUp_; ++i) {
                const char c = buf[i];
                if (c == kEscape[0]) {
                    if (pdu) {
                        pending.clear();
                        pdu = false;
                        {
                            std::lock_guard<std::mutex> lock(mutex_);
                            units_.push_back(kEscape);
                        }
                        pty_.Write("\r\nOK\r\n");
                    }
                    continue;
                }
                if (echo_) {
                    pty_.Write(std::string(1, c));
                }
                const char end = pdu ? '\x1a' : '\r';
                if (c != end) {
                    if (!(c == '\n' && pending.empty())) {
                        pending += c;
                    }
                    continue;
                }
                std::string unit;
                unit.swap(pending);
                if (unit.empty()) {
                    continue;  // a bare carriage return gets no answer
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    units_.push_back(unit);
                }
                if (unit == "ATE0") {
                    echo_ = false;
                }
                const std::string reply = responder_(unit);
                if (reply == kHangUp) {
                    pty_.CloseMaster();
                    hungUp_ = true;
                    break;
                }
                if (reply == kLostPrompt) {
                    pdu = true;
                    continue;
                }
                pdu = !pdu && reply.find('>') != std::string::npos;
                pty_.Write(reply);
            }
            if (hungUp_) {
                return;
            }
        }
    }

    Pty pty_;
    Responder responder_;
    std::atomic<bool> echo_;
    std::atomic<bool> stop_{false};
    bool hungUp_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> units_;
    std::thread thread_;
};

// A GSM modem that goes through the whole dialogue; failAt names the command
// prefix (or "PDU") at which it answers with failure instead, a reply that
// may be "" (silence) or kHangUp.
inline FakeModem::Responder GsmModem(const std::string& failAt = "",
                                     const std::string& failure = "\r\nERROR\r\n") {
    return [failAt, failure](const std::string& unit) -> std::string {
        const bool isPdu = unit.rfind("AT", 0) != 0;
        if (!failAt.empty() && (isPdu ? failAt == "PDU" : unit.rfind(failAt, 0) == 0)) {
            return failure;
        }
        if (isPdu) {
            return "\r\n+CMGS: 17\r\n\r\nOK\r\n";
        }
        if (unit.rfind("AT+CMGS=", 0) == 0) {
            return "\r\n> ";
        }
        return "\r\nOK\r\n";
    };
}
