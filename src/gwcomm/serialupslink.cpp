// A Megatec byte line over COvComm.
#include "gwcomm/serialupslink.h"

#include <vector>

#include "gwcomm/linereader.h"

CSerialUpsLink::CSerialUpsLink() = default;

CSerialUpsLink::~CSerialUpsLink() {
    m_comm.Close();
}

int CSerialUpsLink::Open(int port, int baud) {
    const int ok = m_comm.Initialize(port, baud, kComReadThreaded);
    m_name = ok ? m_comm.GetDevicePath() : std::string("COM") + std::to_string(port);
    return ok;
}

int CSerialUpsLink::Open(OvPortDescriptor descriptor, int baud) {
    m_name = "descriptor " + std::to_string(descriptor.fd);
    return m_comm.Initialize(descriptor, baud, kComReadThreaded);
}

int CSerialUpsLink::Send(const std::string& bytes) {
    if (bytes.empty()) {
        return 1;
    }
    return m_comm.SendData(reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
}

int CSerialUpsLink::ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) {
    return ReadMegatecLine(
        [this](BYTE* buffer, DWORD size, DWORD* got, DWORD timeout) {
            const BYTE cr = '\r';
            return static_cast<int>(m_comm.WaitForStr(buffer, size, got, &cr, 1, timeout));
        },
        line, maxLength, timeoutMs);
}

void CSerialUpsLink::Drain() {
    BYTE buffer[256];
    while (m_comm.GetData(buffer, sizeof buffer, 0) > 0) {
    }
}

std::string CSerialUpsLink::Describe() const {
    return m_name;
}
