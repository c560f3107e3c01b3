// The SMS channel.
#include "gwwarn/smsthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovsms/phonenumber.h"
#include "ovwarn/ovsmsmsg.h"

namespace {

constexpr int kRouteModem = 0;
constexpr int kRouteWeb = 1;
constexpr BYTE kCodingUcs2 = 1;

}  // namespace

CSMSThreadProc::CSMSThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypeSms) {}

CSMSThreadProc::~CSMSThreadProc() {
    Stop();
}

int CSMSThreadProc::Setup(const WarnSettingsValues& settings) {
    m_pSender = std::make_unique<COvSMSMsg>();
    m_pSender->SetAbort(m_pAbort);
    m_route = settings.smsRoute;
    if (settings.smsRoute == kRouteModem) {
        WatchLine(kGwWarnModule, kWatchProgress, "link COM:%d baud:%d sms center:%s",
                  settings.smsPort, settings.smsBaud, LoggedValue(settings.smsCentre).c_str());
        return m_pSender->InitCom(static_cast<short>(settings.smsPort), settings.smsBaud,
                                  settings.smsCentre.c_str());
    }
    WatchLine(kGwWarnModule, kWatchProgress, "SMS sent through the web gateway %s",
              LoggedValue(settings.smsUrl).c_str());
    return 1;
}

void CSMSThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues& settings) {
    const std::string number = request.Text(CWarnRequest::kSmsNumber);
    const std::string message = request.Text(CWarnRequest::kSmsMessage);
    if (settings.smsRoute != kRouteModem && settings.smsRoute != kRouteWeb) {
        WatchLine(kGwWarnModule, kWatchWarning, "SMS route %d unknown: nothing sent",
                  settings.smsRoute);
        Record(CWarnResultLog::kInvalidData, request,
               "the SMS route " + std::to_string(settings.smsRoute) + " is unknown");
        return;
    }
    if (!IsPhoneNumber(number.c_str())) {
        WatchLine(kGwWarnModule, kWatchWarning, "SMS request refused: not a phone number: %s",
                  LoggedValue(number).c_str());
        Record(CWarnResultLog::kInvalidData, request, "refused: not a phone number");
        return;
    }
    // A sender made for the other route cannot send on this one.
    if (m_route != settings.smsRoute) {
        Setup(settings);
    }
    bool sent = false;
    if (settings.smsRoute == kRouteModem) {
        sent = m_pSender->SendMsg(number.c_str(), message.c_str(), kCodingUcs2) == 0;
    } else {
        sent = m_pSender->SendMsg(settings.smsUrl.c_str(), settings.smsUrlUser.c_str(),
                                  settings.smsUrlPassword.c_str(), number.c_str(), message.c_str(),
                                  settings.smsUrlExt.c_str()) != 0;
    }
    if (sent) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "\nsend en sms alert succeed!");
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "\nsend en sms alert data fail");
    }
}
