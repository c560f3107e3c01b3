// Rings of the USB link.
#include "ovusbhid/usbring.h"

std::size_t CUsbRing::Append(const BYTE* data, std::size_t length) {
    std::lock_guard lock(m_mutex);
    std::size_t i = 0;
    for (; i < length && !m_full; ++i) {
        m_bytes[m_write] = data[i];
        m_write = (m_write + 1) % kSize;
        m_full = m_write == m_read;
    }
    return length - i;
}

std::size_t CUsbRing::Take(BYTE* out, std::size_t max) {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    while (n < max && (m_full || m_read != m_write)) {
        out[n++] = m_bytes[m_read];
        m_read = (m_read + 1) % kSize;
        m_full = false;
    }
    return n;
}

void CUsbRing::Clear() {
    std::lock_guard lock(m_mutex);
    m_read = m_write = 0;
    m_full = false;
}
