// COvSMS: sends one short message through a GSM modem on a serial port, in
// PDU mode (AT+CMGF=0), as 8-bit data (SendEnSms) or as UCS2 text
// (SendCnSms). Diagnostics go to the watch log under "OVSMS.exe", at level
// 100 except the line that reports a failed send (level 400).
//
// A send holds the calling thread for the whole modem dialogue: at most
// about 3 x 1.5 s to wake the modem, 3 s for PDU mode, 3 s for the prompt
// and 2 x 15 s for the network's confirmation. A modem that answers ERROR
// (or +CMS ERROR / +CME ERROR) ends the stage at once rather than after its
// time-out.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvComm;

// Results of SendEnSms / SendCnSms. Only kSmsSent (0) means sent.
inline constexpr int kSmsSent = 0;
inline constexpr int kSmsPortNotOpen = -1;   // InitOvSMS never succeeded
inline constexpr int kSmsNoModem = -2;       // no "OK" to "ATE0" in three tries
inline constexpr int kSmsModemRefused = -3;  // PDU mode refused, or no ">" prompt
inline constexpr int kSmsNotConfirmed = -4;  // no "+CMGS:" / final "OK" from the network
inline constexpr int kSmsBadNumber = -5;     // phone or centre number refused (see below)
inline constexpr int kSmsTextTooLong = 6;    // over 140 bytes with trimming off

class AW_EXPORT COvSMS {
public:
    // Trimming on, no status report, no port.
    COvSMS();
    // As the default constructor, then InitOvSMS(port, baud).
    COvSMS(int port, int baud);
    // A copy takes the settings (flags, centre, port and baud) but not the
    // serial link, which is exclusive: the copy is not open until its own
    // InitOvSMS succeeds.
    COvSMS(const COvSMS& other);
    COvSMS& operator=(const COvSMS& other);
    // Closes the port.
    virtual ~COvSMS();

    // Replaces the serial link by a new one on port n (see
    // ovcomm/serialports.h) at baud, read by the link's reader thread. 1 and
    // the port is open; 0 when it cannot be opened (the link is dropped).
    int InitOvSMS(int port, int baud);
    // The service centre number, at most 31 characters ("+" first for an
    // international number); empty or null: the SIM's own centre ("00").
    void SetSmsCenter(const char* centre);
    // Trimming on (the default): a text over 140 bytes is cut to 140 (on a
    // character boundary); off: such a text is refused with kSmsTextTooLong.
    void SetTrimEnd(int trim);
    // Nonzero: ask the network for a status report.
    void SetResponse(int response);

    // Sends text as 8-bit data. length 0: the text's string length, else
    // that many bytes. Results above. The phone number must be one to five
    // and twenty digits, "*" and "#", with an optional leading "+"; anything
    // else is refused with kSmsBadNumber before the modem is spoken to, so no
    // modem command can ride in a number. A centre number that is not digits
    // with an optional leading "+" is refused the same way.
    int SendEnSms(const char* phone, const char* text, int length);
    // Sends UTF-8 text as UCS2 (UTF-16, high byte first): at most 70 units;
    // a longer text is cut before a character that would not fit whole, or
    // refused as above. length 0: the text's string length in bytes. Bytes
    // that are not UTF-8 become U+FFFD.
    int SendCnSms(const char* phone, const char* text, int length);

    // The last failure's text (at most 127 characters); empty after a modem
    // that answered.
    const char* GetLastError() const { return m_szLastError; }
    // Whether the port is open.
    bool IsOpen() const { return m_bOpened != 0; }

private:
    int Send(const char* phone, const BYTE* data, int length, bool ucs2);
    int SendData(const char* pdu, int length);
    void SetLastError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Fail(int result);

    int m_bTrimEnd = 1;
    int m_bResponse = 0;
    int m_bOpened = 0;
    char m_szSmsCenter[32] = {};
    char m_szLastError[128] = {};
    int m_nBaud = 0;
    int m_nPort = 0;
    COvComm* m_pComm = nullptr;
};
