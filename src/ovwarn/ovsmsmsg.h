// COvSMSMsg: the SMS sender. Modem route: through a GSM modem (COvSMS) on a
// serial port. Web route: a form posted to an SMS gateway (COvHTTP).
// Diagnostics go to the watch log under "OVWARND.dll".
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvSMS;
class COvHTTP;
class CSendAbort;

// Modem route: a coding other than 0 (8-bit) or 1 (UCS2).
inline constexpr int kSmsUnknownCoding = -6;

class AW_EXPORT COvSMSMsg {
public:
    COvSMSMsg();
    // A copy has the same settings; its modem port is not open until its
    // own InitCom.
    COvSMSMsg(const COvSMSMsg& other);
    COvSMSMsg& operator=(const COvSMSMsg& other);
    virtual ~COvSMSMsg();

    // Modem route: opens the modem on port n at baud with the service
    // centre centre. 1 (at once when already initialised); 0 for a port or
    // baud <= 0 or a port that cannot be opened. Sets the modem mode either
    // way.
    int InitCom(short port, int baud, const char* centre);

    // Modem route: coding 0 sends text as 8-bit data, 1 as UCS2. The result
    // is COvSMS's (kSmsSent, 0, means sent); without modem mode
    // kSmsPortNotOpen, for another coding kSmsUnknownCoding, the modem
    // untouched either way. A phone number that is not a number gives
    // kSmsBadNumber (ovsms/phonenumber.h).
    int SendMsg(const char* phone, const char* text, BYTE coding);

    // Web route: posts "user=..&psw=..&phone=..&sms=..&Ext=.." to url, every
    // value form-escaped. 1 when the gateway answered 2xx; 0 in modem mode,
    // for a phone number that is not a number (refused, nothing posted),
    // or when the post fails (see COvHTTP).
    int SendMsg(const char* url, const char* user, const char* psw, const char* phone,
                const char* sms, const char* ext);

    // Why the last web-gateway SendMsg failed, in words ("" after a success).
    const std::string& LastFailure() const { return m_lastFailure; }

    // Web route: what ends a post under way from another thread; once it is
    // aborted, every post gives 0 at once. (The modem's dialogue is bounded
    // by its own waits.)
    void SetAbort(std::shared_ptr<CSendAbort> abort) { m_pAbort = std::move(abort); }

private:
    int m_bInit = 0;
    std::string m_lastFailure;
    COvSMS* m_pSMS = nullptr;
    COvHTTP* m_pHttp = nullptr;
    int m_bModemMode = 0;
    std::shared_ptr<CSendAbort> m_pAbort;
};
