// CModemReply: what a modem has said since a command was sent, gathered from
// the serial link and read line by line for the final result codes. The
// modem dialogues use it to end a wait as soon as the modem has answered
// (OK, ERROR, BUSY, ...) instead of always waiting out the time-out.
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvComm;

enum class ModemFinal {
    kNone,        // no final result line yet
    kOk,          // "OK"
    kError,       // "ERROR", "+CMS ERROR: n", "+CME ERROR: n"
    kBusy,        // "BUSY"
    kNoCarrier,   // "NO CARRIER"
    kNoDialtone,  // "NO DIALTONE" / "NO DIAL TONE"
    kNoAnswer,    // "NO ANSWER"
    kConnect,     // "CONNECT" with or without a speed
};

class AW_EXPORT CModemReply {
public:
    // Replies are kept up to this many bytes; more is dropped.
    static constexpr std::size_t kMaxKept = 1024;

    void Clear() { m_text.clear(); }
    void Append(const BYTE* data, std::size_t length);
    const std::string& Text() const { return m_text; }
    bool Empty() const { return m_text.empty(); }
    // Whether token occurs in what was received.
    bool Contains(std::string_view token) const;
    // The first final result line received, kNone when none ended yet. A
    // line is text ended by a carriage return or line feed, blanks at its
    // ends ignored.
    ModemFinal Final() const;
    // The reply for a log line or an error text: control characters shown as
    // blanks, runs of blanks and the ends trimmed, at most max bytes.
    std::string Printable(std::size_t max = 100) const;

    // Reads from the link into this reply until token has arrived (an empty
    // token: until a final result line), a final result line that is not
    // "OK" has arrived, maxBytes were received, or timeoutMs ms have passed.
    // Returns true when token (or, for an empty token, a final line) arrived.
    bool ReadFrom(COvComm& link, std::string_view token, int timeoutMs,
                  std::size_t maxBytes = kMaxKept);

private:
    std::string m_text;
};

// Drops whatever the link received and nobody read (late or unsolicited
// replies), so that the next command's answer is not mistaken.
AW_EXPORT void DrainModemInput(COvComm& link);
