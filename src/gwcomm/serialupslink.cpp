// A Megatec byte line over COvComm.
#include "gwcomm/serialupslink.h"

CSerialUpsLink::CSerialUpsLink() = default;

CSerialUpsLink::~CSerialUpsLink() {
    m_port.Close();
}

void CSerialUpsLink::CLinePort::onDataReady(BYTE* data, DWORD length) {
    m_lines.Append(reinterpret_cast<const char*>(data), length);
}

int CSerialUpsLink::Open(int port, int baud) {
    const int ok = m_port.Initialize(port, baud, kComReadThreaded);
    m_name = ok ? m_port.GetDevicePath() : std::string("COM") + std::to_string(port);
    return ok;
}

int CSerialUpsLink::Open(OvPortDescriptor descriptor, int baud) {
    m_name = "descriptor " + std::to_string(descriptor.fd);
    return m_port.Initialize(descriptor, baud, kComReadThreaded);
}

int CSerialUpsLink::Send(const std::string& bytes) {
    if (bytes.empty()) {
        return 1;
    }
    return m_port.SendData(reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
}

int CSerialUpsLink::ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) {
    return m_lines.ReadLine(line, maxLength, timeoutMs);
}

void CSerialUpsLink::Drain() {
    m_lines.Clear();
}

std::string CSerialUpsLink::Describe() const {
    return m_name;
}
