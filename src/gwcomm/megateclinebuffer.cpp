// Reply lines of a Megatec link, waited for without polling.
#include "gwcomm/megateclinebuffer.h"

#include <cstring>

void CMegatecLineBuffer::Append(const char* data, std::size_t length) {
    // A serial port hands a reply on in several blocks: only the one that
    // ends a line is worth waking the reader for.
    const bool endsLine = std::memchr(data, '\r', length) != nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_pending.append(data, length);
        if (m_pending.size() > kCapacity) {
            m_pending.erase(0, m_pending.size() - kCapacity);
        }
        if (endsLine) {
            ++m_lineEnds;
        }
    }
    if (endsLine) {
        m_arrived.notify_all();
    }
}

int CMegatecLineBuffer::ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::size_t end = m_pending.find('\r');
        if (end != std::string::npos) {
            const bool tooLong = end > maxLength;
            line = tooLong ? std::string() : m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return tooLong ? -1 : 1;
        }
        const std::uint64_t seen = m_lineEnds;
        if (!m_arrived.wait_until(lock, deadline, [&] { return m_lineEnds != seen; })) {
            m_pending.clear();
            line.clear();
            return 0;
        }
    }
}

void CMegatecLineBuffer::Clear() {
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}
