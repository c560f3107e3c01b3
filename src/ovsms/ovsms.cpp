// GSM modem driver: PDU encoding and the modem dialogue.
#include "ovsms/ovsms.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ovapi/utf8cut.h"
#include "ovapi/watch.h"
#include "ovcomm/ovcomm.h"
#include "ovsms/modemreply.h"
#include "ovsms/phonenumber.h"
#include "ovsms/smspdu.h"
#include "ovsms/utf8text.h"

namespace {

constexpr const char* kModule = "OVSMS.exe";
constexpr int kMaxUserData = 140;  // octets of one message
constexpr int kEchoTries = 3;
constexpr int kEchoWaitMs = 1500;
constexpr int kCommandWaitMs = 3000;
constexpr int kNetworkWaitMs = 15000;
constexpr int kSettleMs = 100;
// Ends the message input of AT+CMGS without sending anything.
constexpr char kEscape = 0x1B;

bool IsCentreNumber(const char* centre) {
    const char* p = centre[0] == '+' ? centre + 1 : centre;
    if (*p == '\0') {
        return false;
    }
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

void Pause(int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
}

}  // namespace

COvSMS::COvSMS() = default;

COvSMS::COvSMS(int port, int baud) {
    InitOvSMS(port, baud);
}

COvSMS::COvSMS(const COvSMS& other)
    : m_bTrimEnd(other.m_bTrimEnd),
      m_bResponse(other.m_bResponse),
      m_nBaud(other.m_nBaud),
      m_nPort(other.m_nPort) {
    std::memcpy(m_szSmsCenter, other.m_szSmsCenter, sizeof m_szSmsCenter);
    std::memcpy(m_szLastError, other.m_szLastError, sizeof m_szLastError);
}

COvSMS& COvSMS::operator=(const COvSMS& other) {
    if (this != &other) {
        delete m_pComm;
        m_pComm = nullptr;
        m_bOpened = 0;
        m_bTrimEnd = other.m_bTrimEnd;
        m_bResponse = other.m_bResponse;
        m_nBaud = other.m_nBaud;
        m_nPort = other.m_nPort;
        std::memcpy(m_szSmsCenter, other.m_szSmsCenter, sizeof m_szSmsCenter);
        std::memcpy(m_szLastError, other.m_szLastError, sizeof m_szLastError);
    }
    return *this;
}

COvSMS::~COvSMS() {
    delete m_pComm;
}

int COvSMS::InitOvSMS(int port, int baud) {
    delete m_pComm;
    m_pComm = new COvComm();
    if (!m_pComm->Initialize(port, baud, kComReadThreaded)) {
        delete m_pComm;
        m_pComm = nullptr;
        m_bOpened = 0;
        return 0;
    }
    m_nPort = port;
    m_nBaud = baud;
    m_bOpened = 1;
    return 1;
}

void COvSMS::SetSmsCenter(const char* centre) {
    std::memset(m_szSmsCenter, 0, sizeof m_szSmsCenter);
    if (centre != nullptr) {
        std::strncpy(m_szSmsCenter, centre, sizeof m_szSmsCenter - 1);
    }
}

void COvSMS::SetTrimEnd(int trim) {
    m_bTrimEnd = trim;
}

void COvSMS::SetResponse(int response) {
    m_bResponse = response;
}

void COvSMS::SetLastError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_szLastError, sizeof m_szLastError, format, args);
    va_end(args);
}

int COvSMS::Fail(int result) {
    WatchLine(kModule, kWatchError, "%s\n", m_szLastError);
    return result;
}

int COvSMS::SendEnSms(const char* phone, const char* text, int length) {
    if (text == nullptr) {
        text = "";
    }
    const int size = length > 0 ? length : static_cast<int>(std::strlen(text));
    return Send(phone, reinterpret_cast<const BYTE*>(text), size, false);
}

int COvSMS::SendCnSms(const char* phone, const char* text, int length) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : std::strlen(text);
    std::u16string units = Utf8ToUtf16(std::string_view(text, size));
    // The conversion takes at most 256 units, as the message buffer always
    // has; only 70 can go anyway.
    if (units.size() > 256) {
        units.resize(256);
    }
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    WatchLine(kModule, kWatchDetail, "The Data Content Len:%d\n", static_cast<int>(bytes.size()));
    return Send(phone, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()),
                true);
}

int COvSMS::Send(const char* phone, const BYTE* data, int length, bool ucs2) {
    if (!IsPhoneNumber(phone)) {
        SetLastError("The phone number is not a number (digits, +, * and # only); not sent");
        return Fail(kSmsBadNumber);
    }
    if (m_szSmsCenter[0] != '\0' && !IsCentreNumber(m_szSmsCenter)) {
        SetLastError("The SMS centre number is not a number (digits and a leading +); not sent");
        return Fail(kSmsBadNumber);
    }
    if (length > kMaxUserData) {
        if (!m_bTrimEnd) {
            SetLastError("The message is %d bytes, more than the %d one message holds", length,
                         kMaxUserData);
            return Fail(kSmsTextTooLong);
        }
        WatchLine(kModule, kWatchWarning,
                  "the message is %d bytes; it is cut to the %d that one SMS holds", length,
                  kMaxUserData);
        if (ucs2) {
            // Never split a surrogate pair: the last whole character goes.
            length = kMaxUserData;
            const unsigned last = (static_cast<unsigned>(data[length - 2]) << 8) | data[length - 1];
            if (last >= 0xD800 && last <= 0xDBFF) {
                length -= 2;
            }
        } else {
            length =
                static_cast<int>(Utf8CutLength(std::string_view(reinterpret_cast<const char*>(data),
                                                                static_cast<std::size_t>(length)),
                                               kMaxUserData));
        }
    }
    if (!m_bOpened || m_pComm == nullptr) {
        SetLastError("The GSM modem's port is not open");
        return Fail(kSmsPortNotOpen);
    }
    const SmsPdu pdu = EncodeSmsPdu(m_szSmsCenter, phone, data, length, ucs2, m_bResponse != 0);
    if (WatchWanted(kModule, kWatchDetail)) {
        // The header, up to and including the validity.
        const std::size_t header = pdu.text.size() - 2 - 2 - static_cast<std::size_t>(length) * 2;
        WatchLine(kModule, kWatchDetail, "encode:%s\n", pdu.text.substr(0, header).c_str());
        WatchLine(kModule, kWatchDetail, "All Send Data:%s\n", pdu.text.c_str());
    }
    return SendData(pdu.text.c_str(), pdu.length);
}

int COvSMS::SendData(const char* pdu, int length) {
    WatchLine(kModule, kWatchDetail, "Now Send:%d->%s\n", length, pdu);
    COvComm& link = *m_pComm;
    auto send = [&](const char* command) {
        WatchLine(kModule, kWatchDetail, "send:%s\n", command);
        return link.SendData(reinterpret_cast<const BYTE*>(command), 0) != 0;
    };
    CModemReply reply;

    link.SendData(reinterpret_cast<const BYTE*>("\r"), 1);
    Pause(kSettleMs);

    bool awake = false;
    for (int attempt = 0; attempt < kEchoTries && !awake; ++attempt) {
        DrainModemInput(link);
        reply.Clear();
        if (send("ATE0\r")) {
            reply.ReadFrom(link, "", kEchoWaitMs);
        }
        if (reply.Final() == ModemFinal::kOk) {
            m_szLastError[0] = '\0';
            awake = true;
        } else {
            SetLastError("GSM MODEM INIT ERROR: the modem did not answer ATE0!Info:%s",
                         reply.Printable().c_str());
            if (reply.Final() != ModemFinal::kNone) {
                Pause(kSettleMs);  // it answered, but not OK: give it a moment
            }
        }
    }
    if (!awake) {
        return Fail(kSmsNoModem);
    }

    DrainModemInput(link);
    reply.Clear();
    if (!send("AT+CMGF=0\r") || !reply.ReadFrom(link, "", kCommandWaitMs) ||
        reply.Final() != ModemFinal::kOk) {
        SetLastError("GSM MODEM ECHO ERROR!Info:%s", reply.Printable().c_str());
        return Fail(kSmsModemRefused);
    }

    Pause(kSettleMs);
    DrainModemInput(link);
    reply.Clear();
    // From AT+CMGS on, a modem whose prompt was lost (or whose PDU's end
    // was) waits for message text: everything sent to it later would be
    // taken as such, and it would never answer a command again. ESC ends
    // that input, sending nothing; a modem that is not waiting ignores it.
    auto release = [&] {
        WatchLine(kModule, kWatchDetail, "send:%s\n", "<ESC>");
        link.SendData(reinterpret_cast<const BYTE*>(&kEscape), 1);
        Pause(kSettleMs);
        DrainModemInput(link);
    };
    char command[32];
    std::snprintf(command, sizeof command, "AT+CMGS=%d\r", length);
    if (!send(command) || !reply.ReadFrom(link, ">", kCommandWaitMs)) {
        SetLastError("GSM MODEM NOT SUPPORT THE METHOD!Info:%s", reply.Printable().c_str());
        release();
        return Fail(kSmsModemRefused);
    }

    reply.Clear();
    if (!send(pdu) || !reply.ReadFrom(link, "CMGS:", kNetworkWaitMs)) {
        SetLastError("GSM MODEM SEND FAILED: the network did not take the message!Info:%s",
                     reply.Printable().c_str());
        release();
        return Fail(kSmsNotConfirmed);
    }
    // The confirmation's own OK, after the "+CMGS: <reference>" line.
    const std::size_t at = reply.Text().find("CMGS:");
    CModemReply tail;
    const std::string after = reply.Text().substr(at);
    tail.Append(reinterpret_cast<const BYTE*>(after.data()), after.size());
    if (!tail.ReadFrom(link, "", kNetworkWaitMs) || tail.Final() != ModemFinal::kOk) {
        SetLastError("GSM MODEM UNKNOWN ERROR: no OK after the confirmation!Info:%s",
                     tail.Printable().c_str());
        return Fail(kSmsNotConfirmed);
    }
    return kSmsSent;
}
