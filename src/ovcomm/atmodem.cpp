// AT command exchanges.
#include "ovcomm/atmodem.h"

#include <chrono>

#include "ovcomm/ovcomm.h"

namespace {}  // namespace

std::string CAtModem::Reply::Text() const {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

bool CAtModem::IsFinal(const std::string& line) {
    return line == "OK" || line == "ERROR" || line.starts_with("CONNECT") ||
           line.starts_with("+CME ERROR") || line.starts_with("+CMS ERROR") ||
           line == "NO CARRIER" || line == "NO DIALTONE" || line == "NO DIAL TONE" ||
           line == "BUSY" || line == "NO ANSWER" || line == "VCON";
}

std::string CAtModem::Pending() {
    std::string bytes;
    BYTE chunk[256];
    for (DWORD n; (n = m_link.GetData(chunk, sizeof chunk, 0)) > 0;) {
        bytes.append(reinterpret_cast<const char*>(chunk), n);
    }
    return bytes;
}

void CAtModem::Discard() {
    Pending();
    m_buffer.clear();
}

bool CAtModem::Write(const BYTE* data, DWORD length) {
    return length == 0 || m_link.SendData(data, length) != 0;
}

CAtModem::Reply CAtModem::Command(const std::string& command, int timeoutMs) {
    Discard();
    const std::string line = command + "\r";
    if (!m_link.SendData(reinterpret_cast<const BYTE*>(line.data()),
                         static_cast<DWORD>(line.size()))) {
        return {};
    }
    return Read(command, timeoutMs);
}

CAtModem::Reply CAtModem::WaitForFinal(int timeoutMs) {
    return Read({}, timeoutMs);
}

CAtModem::Reply CAtModem::Read(const std::string& echo, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Reply reply;
    for (;;) {
        // Whole lines first: a modem ends each with CR LF (or a bare CR).
        for (std::size_t end; (end = m_buffer.find_first_of("\r\n")) != std::string::npos;) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            if (line.empty() || (!echo.empty() && line == echo)) {
                continue;
            }
            if (IsFinal(line)) {
                reply.final = line;
                return reply;
            }
            reply.lines.push_back(line);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return reply;
        }
        // GetData waits until its buffer is full: wait for one byte, then
        // take whatever else is there.
        BYTE first = 0;
        if (m_link.GetData(&first, 1, static_cast<DWORD>(left)) == 1) {
            m_buffer += static_cast<char>(first);
            m_buffer += Pending();
        }
    }
}
