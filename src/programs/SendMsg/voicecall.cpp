// The voice call dialogue.
#include "voicecall.h"

#include <chrono>
#include <thread>

#include "gwwarn/warnresultlog.h"
#include "ovcomm/atmodem.h"
#include "voicefile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr std::size_t kChunkMs = 100;

// What the modem said during the stream that ends the call: a busy or dial
// tone where the callee should be (DLE b, DLE d), or the line dropped.
std::string HangUpSign(const std::string& bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == kDle && (bytes[i + 1] == 'b' || bytes[i + 1] == 'd')) {
            return bytes[i + 1] == 'b' ? "busy tone during the message"
                                       : "dial tone: the callee hung up";
        }
    }
    if (bytes.find("NO CARRIER") != std::string::npos) {
        return "the line dropped during the message";
    }
    return {};
}

}  // namespace

CVoiceCall::Outcome CVoiceCall::Place(const std::string& number, const std::string& path) {
    CAtModem modem(m_link);
    const auto fail = [](const std::string& reason) {
        return Outcome{CWarnResultLog::kSendFailed, reason};
    };
    if (!modem.Command("AT", m_timing.commandMs).Ok()) {
        return fail("the modem does not answer");
    }
    modem.Command("ATE0", m_timing.commandMs);
    CAtModem::Reply reply = modem.Command("AT+FCLASS=8", m_timing.commandMs);
    if (!reply.Ok()) {
        return fail("voice mode refused: " + (reply.TimedOut() ? "no answer" : reply.final));
    }
    reply = modem.Command("AT+VSM=?", m_timing.commandMs);
    std::optional<VoiceFormat> format = ChooseVoiceFormat(reply.lines);
    if (!reply.Ok() || !format) {
        return fail("the modem offers no voice format that can be made (" + reply.Text() + ")");
    }
    CVoiceFile voice;
    if (!voice.Load(path, *format)) {
        return {CWarnResultLog::kInvalidData, voice.Error()};
    }
    reply = modem.Command(SelectCommand(*format), m_timing.commandMs);
    if (!reply.Ok()) {
        return fail("voice format refused: " + SelectCommand(*format));
    }

    // From the dial on, the line is hung up whatever happens.
    Outcome outcome = fail("");
    reply = modem.Command("ATDT" + number, m_timing.answerMs);
    if (reply.final != "OK" && reply.final != "VCON") {
        outcome.reason = "dial: " + (reply.TimedOut() ? std::string("no answer") : reply.final);
    } else if ((reply = modem.Command("AT+VTX", m_timing.connectMs)).final.rfind("CONNECT", 0) !=
               0) {
        outcome.reason =
            "voice transmit refused: " + (reply.TimedOut() ? "no answer" : reply.final);
    } else {
        const std::string& samples = voice.Samples();
        const std::size_t chunk = kChunkMs * static_cast<std::size_t>(format->rate) / 1000;
        const auto start = Clock::now();
        std::string sign;
        std::string heard;  // what the modem said while the stream ran
        bool written = true;
        for (std::size_t at = 0; at < samples.size() && written && sign.empty() && !Stopping();
             at += chunk) {
            // Keep no more than the lead ahead of the modem's playing.
            const auto due = start + std::chrono::milliseconds(
                                         at * 1000 / static_cast<std::size_t>(format->rate));
            std::this_thread::sleep_until(due - std::chrono::milliseconds(m_timing.leadMs));
            const std::string piece = CVoiceFile::Shield(samples.substr(at, chunk));
            written = modem.Write(reinterpret_cast<const BYTE*>(piece.data()),
                                  static_cast<DWORD>(piece.size()));
            heard += modem.Pending();
            sign = HangUpSign(heard);
        }
        const char end[] = {kDle, kEtx};
        modem.Write(reinterpret_cast<const BYTE*>(end), sizeof end);
        if (Stopping()) {
            outcome.reason = "the announcer was ended during the message";
        } else if (!written) {
            outcome.reason = "the modem took no more voice data";
        } else if (!sign.empty()) {
            outcome.reason = sign;
        } else {
            reply = modem.WaitForFinal(m_timing.drainMs + m_timing.leadMs);
            if (reply.Ok()) {
                outcome = {CWarnResultLog::kSent,
                           "played " + std::to_string(voice.DurationMs(*format)) + " ms"};
            } else {
                outcome.reason = "end of message: " +
                                 (reply.TimedOut() ? std::string("no answer") : reply.final);
            }
        }
    }
    modem.Command("ATH", m_timing.commandMs);
    return outcome;
}
