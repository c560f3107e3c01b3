// The ports a modem page offers.
#include "gwconfig/modemportlist.h"

#include <algorithm>

void CModemPortList::Apply(int upsPort, int otherModem, int preferred) {
    const int before = Chosen();
    m_listed.clear();
    for (int n : m_ports) {
        if (n > 0 && n != upsPort && n != otherModem) {
            m_listed.push_back(n);
        }
    }
    m_selected = m_listed.empty() ? -1 : 0;
    for (int wanted : {before, preferred}) {
        auto it = std::find(m_listed.begin(), m_listed.end(), wanted);
        if (wanted > 0 && it != m_listed.end()) {
            m_selected = static_cast<int>(it - m_listed.begin());
            break;
        }
    }
}

void CModemPortList::Select(int index) {
    if (index >= 0 && index < static_cast<int>(m_listed.size())) {
        m_selected = index;
    }
}

int CModemPortList::Chosen() const {
    return m_selected >= 0 ? m_listed[static_cast<std::size_t>(m_selected)] : 0;
}
