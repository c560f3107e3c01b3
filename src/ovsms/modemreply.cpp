// Modem replies: gathering and reading final result codes.
#include "ovsms/modemreply.h"

#include <chrono>
#include <cstring>

#include "ovapi/text.h"
#include "ovcomm/ovcomm.h"

namespace {

using Clock = std::chrono::steady_clock;

ModemFinal Classify(std::string_view line) {
    line = ovtext::Trim(line, ovtext::kLineBlanks);
    if (line == "OK") {
        return ModemFinal::kOk;
    }
    if (line == "ERROR" || line.starts_with("+CMS ERROR") || line.starts_with("+CME ERROR")) {
        return ModemFinal::kError;
    }
    if (line == "BUSY") {
        return ModemFinal::kBusy;
    }
    if (line == "NO CARRIER") {
        return ModemFinal::kNoCarrier;
    }
    if (line == "NO DIALTONE" || line == "NO DIAL TONE") {
        return ModemFinal::kNoDialtone;
    }
    if (line == "NO ANSWER") {
        return ModemFinal::kNoAnswer;
    }
    if (line == "CONNECT" || line.starts_with("CONNECT ")) {
        return ModemFinal::kConnect;
    }
    return ModemFinal::kNone;
}

}  // namespace

void CModemReply::Append(const BYTE* data, std::size_t length) {
    if (data == nullptr || m_text.size() >= kMaxKept) {
        return;
    }
    const std::size_t room = kMaxKept - m_text.size();
    m_text.append(reinterpret_cast<const char*>(data), length < room ? length : room);
}

bool CModemReply::Contains(std::string_view token) const {
    return m_text.find(token) != std::string::npos;
}

ModemFinal CModemReply::Final() const {
    std::string_view rest(m_text);
    while (true) {
        const std::size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            return ModemFinal::kNone;  // an unfinished line may still grow
        }
        const ModemFinal final = Classify(rest.substr(0, end));
        if (final != ModemFinal::kNone) {
            return final;
        }
        rest.remove_prefix(end + 1);
    }
}

std::string CModemReply::Printable(std::size_t max) const {
    std::string out;
    for (const char c : m_text) {
        const unsigned char u = static_cast<unsigned char>(c);
        const char shown = (u < 0x20 || u == 0x7F) ? ' ' : c;
        if (shown == ' ' && (out.empty() || out.back() == ' ')) {
            continue;
        }
        out.push_back(shown);
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    if (out.size() > max) {
        out.resize(max);
    }
    return out;
}

bool CModemReply::ReadFrom(COvComm& link, std::string_view token, int timeoutMs,
                           std::size_t maxBytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::size_t received = 0;
    while (true) {
        const ModemFinal final = Final();
        if (token.empty() ? final != ModemFinal::kNone : Contains(token)) {
            return true;
        }
        // An error, a busy line or a hang-up is the whole answer: the token
        // will not come.
        if (final != ModemFinal::kNone && final != ModemFinal::kOk) {
            return false;
        }
        if (received >= maxBytes) {
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        BYTE buffer[256];
        const std::size_t want =
            maxBytes - received < sizeof buffer ? maxBytes - received : sizeof buffer;
        // What is there at once, else wait (in short slices) for one byte.
        DWORD got = link.GetData(buffer, static_cast<DWORD>(want), 0);
        if (got == 0) {
            got = link.GetData(buffer, 1, static_cast<DWORD>(left < 20 ? left : 20));
        }
        received += got;
        Append(buffer, got);
    }
}

void DrainModemInput(COvComm& link) {
    BYTE buffer[256];
    while (link.GetData(buffer, sizeof buffer, 0) > 0) {
    }
}
