// CModemPortList: the serial ports that a modem page (pager, GSM) offers:
// every port of this computer that neither the UPS nor the other modem
// holds, as "COM%d", with the one chosen. The held ports are applied again
// whenever the page is entered, since the other page's port may have
// changed meanwhile; the port chosen stays chosen while it is still listed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"

class AW_EXPORT CModemPortList {
public:
    CModemPortList() = default;
    // The ports of this computer, rising (EnumerateSerialPorts).
    explicit CModemPortList(std::vector<int> ports) : m_ports(std::move(ports)) {}

    // Lists every port n > 0 except upsPort and otherModem (0: none) and
    // chooses, in this order, the port chosen before, preferred, the first.
    void Apply(int upsPort, int otherModem, int preferred);

    // Forgets the choice, so that the next Apply chooses afresh.
    void Forget() {
        m_listed.clear();
        m_selected = -1;
    }

    const std::vector<int>& Listed() const { return m_listed; }
    static std::string Text(int port) { return "COM" + std::to_string(port); }
    int Selected() const { return m_selected; }  // -1: none
    void Select(int index);
    // The port chosen, 0 when the list is empty.
    int Chosen() const;

private:
    std::vector<int> m_ports;
    std::vector<int> m_listed;
    int m_selected = -1;
};
