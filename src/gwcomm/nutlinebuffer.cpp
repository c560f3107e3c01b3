// Bounded line assembly for the protocol's sockets.
#include "gwcomm/nutlinebuffer.h"

#include <cstring>

namespace {
constexpr std::size_t kKeepCapacity = 512;
}

CNutLineBuffer::CNutLineBuffer(std::size_t maxLine) : m_maxLine(maxLine) {}

void CNutLineBuffer::Compact() {
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        for (std::size_t& d : m_drops) {
            d -= m_start;
        }
        m_start = 0;
    }
}

void CNutLineBuffer::Append(const char* data, std::size_t length) {
    while (length > 0) {
        if (m_skipping) {
            const void* nl = std::memchr(data, '\n', length);
            if (nl == nullptr) {
                return;
            }
            const std::size_t used = static_cast<const char*>(nl) - data + 1;
            data += used;
            length -= used;
            m_skipping = false;
            continue;
        }
        Compact();
        // Keep at most one line's worth beyond the last complete line: the
        // part of a line that is already over the limit is never stored.
        std::size_t lastNl = m_buffer.rfind('\n');
        std::size_t tail =
            (lastNl == std::string::npos) ? m_buffer.size() : m_buffer.size() - lastNl - 1;
        const void* nl = std::memchr(data, '\n', length);
        const std::size_t chunk =
            (nl == nullptr) ? length
                            : static_cast<std::size_t>(static_cast<const char*>(nl) - data);
        if (tail + chunk > m_maxLine) {
            // The current line is too long: drop its stored start and skip
            // the rest up to its line feed.
            m_buffer.resize(m_buffer.size() - tail);
            ++m_dropped;
            // A flood of long lines is reported as one drop per position.
            if (m_drops.empty() || m_drops.back() != m_buffer.size()) {
                m_drops.push_back(m_buffer.size());
            }
            m_skipping = true;
            continue;
        }
        const std::size_t take = (nl == nullptr) ? length : chunk + 1;
        m_buffer.append(data, take);
        data += take;
        length -= take;
    }
}

int CNutLineBuffer::Next(std::string& line) {
    if (!m_drops.empty() && m_drops.front() == m_start) {
        m_drops.pop_front();
        return -1;
    }
    const std::size_t nl = m_buffer.find('\n', m_start);
    if (nl != std::string::npos) {
        line.assign(m_buffer, m_start, nl - m_start);
        m_start = nl + 1;
        if (m_start == m_buffer.size() && m_drops.empty()) {
            // Everything is taken: a burst's worth of storage is not kept
            // for a connection that may stay quiet for minutes.
            if (m_buffer.capacity() > kKeepCapacity) {
                std::string().swap(m_buffer);
            } else {
                m_buffer.clear();
            }
            m_start = 0;
        }
        return 1;
    }
    return 0;
}
