// In-memory modem lines.
#include "ovcomm/memorymodemlines.h"

int CMemoryModemLines::GetModemStatus(ModemStatus& status) {
    std::lock_guard lock(m_mutex);
    if (m_failing) {
        return 0;
    }
    status = m_status;
    return 1;
}

int CMemoryModemLines::SetDtr(bool on) {
    std::lock_guard lock(m_mutex);
    if (m_failing) {
        return 0;
    }
    m_dtr = on;
    ++m_changes;
    return 1;
}

int CMemoryModemLines::SetRts(bool on) {
    std::lock_guard lock(m_mutex);
    if (m_failing) {
        return 0;
    }
    m_rts = on;
    ++m_changes;
    return 1;
}

void CMemoryModemLines::SetStatus(const ModemStatus& status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void CMemoryModemLines::SetFailing(bool failing) {
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

bool CMemoryModemLines::Dtr() const {
    std::lock_guard lock(m_mutex);
    return m_dtr;
}

bool CMemoryModemLines::Rts() const {
    std::lock_guard lock(m_mutex);
    return m_rts;
}

int CMemoryModemLines::OutputChanges() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
}
