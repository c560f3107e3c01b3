// The SMS sender: GSM modem and web gateway routes.
#include "ovwarn/ovsmsmsg.h"

#include <string>
#include <utility>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovsms/ovsms.h"
#include "ovsms/phonenumber.h"
#include "ovwarn/ovhttp.h"

namespace {
constexpr const char* kModule = "OVWARND.dll";

void RefusedNumber(const char* phone) {
    WatchLine(kModule, kWatchWarning,
              "SMS refused: the phone number \"%s\" is not a number (digits, +, * and # only)\n",
              LoggedValue(phone != nullptr ? phone : "").c_str());
}
}  // namespace

COvSMSMsg::COvSMSMsg() = default;

COvSMSMsg::COvSMSMsg(const COvSMSMsg& other)
    : m_bModemMode(other.m_bModemMode), m_pAbort(other.m_pAbort) {
    if (other.m_pSMS != nullptr) {
        m_pSMS = new COvSMS(*other.m_pSMS);
    }
    if (other.m_pHttp != nullptr) {
        m_pHttp = new COvHTTP(*other.m_pHttp);
    }
}

COvSMSMsg& COvSMSMsg::operator=(const COvSMSMsg& other) {
    if (this != &other) {
        COvSMSMsg copy(other);
        std::swap(m_pSMS, copy.m_pSMS);
        std::swap(m_pHttp, copy.m_pHttp);
        m_bInit = 0;
        m_bModemMode = other.m_bModemMode;
        m_pAbort = other.m_pAbort;
    }
    return *this;
}

COvSMSMsg::~COvSMSMsg() {
    delete m_pSMS;
    delete m_pHttp;
}

int COvSMSMsg::InitCom(short port, int baud, const char* centre) {
    m_bModemMode = 1;
    if (m_bInit) {
        return 1;
    }
    if (port <= 0 || baud <= 0) {
        WatchLine(kModule, kWatchWarning, "com or baud or SMS content can not empty!\n");
        return 0;
    }
    delete m_pSMS;
    m_pSMS = new COvSMS();
    if (!m_pSMS->InitOvSMS(port, baud)) {
        WatchLine(kModule, kWatchError, "COvSMS instence init fail!\n");
        return 0;
    }
    m_pSMS->SetSmsCenter(centre);
    m_bInit = 1;
    return 1;
}

int COvSMSMsg::SendMsg(const char* phone, const char* text, BYTE coding) {
    if (!m_bModemMode || m_pSMS == nullptr) {
        return kSmsPortNotOpen;
    }
    if (coding != 0 && coding != 1) {
        return kSmsUnknownCoding;
    }
    if (!IsPhoneNumber(phone)) {
        RefusedNumber(phone);
        return kSmsBadNumber;
    }
    return coding == 0 ? m_pSMS->SendEnSms(phone, text, 0) : m_pSMS->SendCnSms(phone, text, 0);
}

int COvSMSMsg::SendMsg(const char* url, const char* user, const char* psw, const char* phone,
                       const char* sms, const char* ext) {
    m_lastFailure.clear();
    if (m_bModemMode) {
        m_lastFailure = "the SMS channel sends through the GSM modem";
        return 0;
    }
    if (!IsPhoneNumber(phone)) {
        m_lastFailure = "not a phone number";
        RefusedNumber(phone);
        return 0;
    }
    delete m_pHttp;
    m_pHttp = new COvHTTP();
    m_pHttp->SetAbort(m_pAbort);
    const std::string body = "user=" + FormEscape(user) + "&psw=" + FormEscape(psw) +
                             "&phone=" + FormEscape(phone) + "&sms=" + FormEscape(sms) +
                             "&Ext=" + FormEscape(ext);
    const int posted = m_pHttp->PostHttp(url, body.c_str());
    if (!posted) {
        m_lastFailure = m_pHttp->LastError();
        // The error names the gateway, which comes from the channel.
        WatchLine(kModule, kWatchWarning, "SMS to %s through the web gateway not sent: %s\n", phone,
                  LoggedValue(m_pHttp->LastError()).c_str());
    }
    return posted;
}
