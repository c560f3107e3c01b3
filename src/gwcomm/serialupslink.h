// CSerialUpsLink: a Megatec byte line over a serial port (COvComm, 8N1,
// reader thread). Opened by port number (the [PORTS] table applies) or on an
// open terminal descriptor (tests). The reader thread hands what it
// receives straight to a line buffer, so the driver sleeps until a reply's
// bytes arrive instead of polling the port's ring.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"
#include "gwcomm/megateclinebuffer.h"
#include "gwcomm/upsbytelink.h"
#include "ovcomm/ovcomm.h"

class AW_EXPORT CSerialUpsLink : public IUpsByteLink {
public:
    CSerialUpsLink();
    ~CSerialUpsLink() override;

    // Opens port n at baud: 1, or 0 with the reason in OpenFailure().
    int Open(int port, int baud);
    // Takes an open terminal descriptor (owned from then on when it succeeds).
    int Open(OvPortDescriptor descriptor, int baud);
    // Why the last Open failed (kComOpenNone after a success).
    ComOpenFailure OpenFailure() const { return m_port.GetOpenFailure(); }
    // Missing or held by another program: the case of item 777.
    bool PortUnavailable() const {
        return OpenFailure() == kComOpenMissing || OpenFailure() == kComOpenInUse;
    }

    int Send(const std::string& bytes) override;
    int ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) override;
    void Drain() override;
    std::string Describe() const override;

private:
    // The port, its received blocks going to the line buffer.
    class CLinePort : public COvComm {
    public:
        explicit CLinePort(CMegatecLineBuffer& lines) : m_lines(lines) {}
        ~CLinePort() override { Close(); }

    protected:
        void onDataReady(BYTE* data, DWORD length) override;

    private:
        CMegatecLineBuffer& m_lines;
    };

    // Before the port: its reader writes here until the port is closed.
    CMegatecLineBuffer m_lines;
    CLinePort m_port{m_lines};
    std::string m_name;
};
