// CAtModem: AT command exchanges with a modem over an open serial link, for
// the modem list's probes and the voice announcer's calls: a command goes
// out with its carriage return, and the reply is read line by line up to the
// modem's final result or a time-out. The echo of the command is dropped.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvComm;

class AW_EXPORT CAtModem {
public:
    struct Reply {
        std::vector<std::string> lines;  // information lines, in order
        std::string final;               // the final result line; empty on time-out
        bool Ok() const { return final == "OK"; }
        bool TimedOut() const { return final.empty(); }
        // The information lines joined by a blank.
        std::string Text() const;
    };

    // link must stay open while this object is used.
    explicit CAtModem(COvComm& link) : m_link(link) {}

    // Drops what the modem sent so far, sends command and "\r", and reads
    // the reply for at most timeoutMs. A write that fails gives a reply
    // without final result.
    Reply Command(const std::string& command, int timeoutMs);
    // Reads lines until a final result or timeoutMs (for results that come
    // later, such as the answer to a dial).
    Reply WaitForFinal(int timeoutMs);
    // Writes raw bytes (voice data). true when all went out.
    bool Write(const BYTE* data, DWORD length);
    // Bytes waiting from the modem, without waiting for more.
    std::string Pending();
    // Drops what the modem sent so far.
    void Discard();

    // Whether line is a final result code: OK, CONNECT..., RING is not;
    // ERROR, +CME ERROR..., +CMS ERROR..., NO CARRIER, NO DIALTONE, NO
    // DIAL TONE, BUSY, NO ANSWER, VCON.
    static bool IsFinal(const std::string& line);

private:
    Reply Read(const std::string& echo, int timeoutMs);

    COvComm& m_link;
    std::string m_buffer;  // bytes read past the last whole line
};
