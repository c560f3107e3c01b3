// CVoiceCall: one telephone call through a voice modem on an open serial
// link: voice mode ("AT+FCLASS=8"), a sample format the modem offers
// ("AT+VSM"), the dial ("ATDT<number>"), the voice file streamed in the
// modem's data mode ("AT+VTX", paced at the playing rate, DLE shielded, DLE
// ETX at the end), and the hang-up ("ATH"), which follows every dial, also a
// failed one. Each wait is bounded, so a modem that stays silent, refuses,
// finds the line busy or hangs up mid-call ends the call with its reason.
#pragma once

#include <atomic>
#include <string>

#include "contracts/wintypes.h"

class COvComm;

class CVoiceCall {
public:
    struct Timing {
        int commandMs = 3000;  // an ordinary command's reply
        int answerMs = 60000;  // the dial's result
        int connectMs = 5000;  // "CONNECT" after "AT+VTX"
        int drainMs = 15000;   // "OK" after the end, once the modem played out
        int leadMs = 500;      // how far the stream may run ahead of playing time
    };

    struct Outcome {
        WORD result;         // a CWarnResultLog result code
        std::string reason;  // what happened, for the logs
    };

    // stop (may be null): when it turns true, the stream ends early and the
    // line is hung up.
    CVoiceCall(COvComm& link, const Timing& timing, const std::atomic<bool>* stop = nullptr)
        : m_link(link), m_timing(timing), m_stop(stop) {}

    // Calls number (already checked to be a telephone number) and plays the
    // file at path. kSent when the whole file was played and the modem
    // confirmed it; kInvalidData when the file cannot be read; kSendFailed
    // for everything the modem or the line did.
    Outcome Place(const std::string& number, const std::string& path);

private:
    bool Stopping() const { return m_stop != nullptr && m_stop->load(); }

    COvComm& m_link;
    Timing m_timing;
    const std::atomic<bool>* m_stop;
};
