// Receive ring of the serial link.
#include "ovcomm/comring.h"

#include <algorithm>
#include <chrono>

std::size_t CComRing::Append(const BYTE* data, std::size_t length) {
    std::uint64_t lost = 0;
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t before = m_written - m_read;
        for (std::size_t i = 0; i < length; ++i) {
            m_bytes[m_written % kSize] = data[i];
            ++m_written;
        }
        const std::uint64_t after = m_written - m_read;
        const auto excess = [](std::uint64_t unread) {
            return unread > kSize ? unread - kSize : 0;
        };
        lost = excess(after) - excess(before);
    }
    if (length > 0) {
        m_arrived.notify_all();
    }
    return static_cast<std::size_t>(lost);
}

std::size_t CComRing::Take(BYTE* out, std::size_t max) {
    std::lock_guard lock(m_mutex);
    if (m_written - m_read > kSize) {
        m_read = m_written - kSize;  // skip what the writer overwrote
    }
    const std::size_t n = std::min(max, AvailableLocked());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = m_bytes[m_read % kSize];
        ++m_read;
    }
    return n;
}

bool CComRing::WaitForData(int ms) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                              [this] { return AvailableLocked() > 0; });
}

std::size_t CComRing::Available() const {
    std::lock_guard lock(m_mutex);
    return AvailableLocked();
}

void CComRing::Clear() {
    std::lock_guard lock(m_mutex);
    m_read = m_written;
}

std::size_t CComRing::AvailableLocked() const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(m_written - m_read, kSize));
}
