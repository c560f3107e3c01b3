// The pager channel.
#include "gwwarn/bpthreadproc.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnresultlog.h"
#include "ovsms/phonenumber.h"
#include "ovwarn/ovbpmsg.h"

CBpThreadProc::CBpThreadProc(IWarnHost& host) : CWarnThreadProc(host, kWarnTypePager) {}

CBpThreadProc::~CBpThreadProc() {
    Stop();
}

int CBpThreadProc::Setup(const WarnSettingsValues& settings) {
    m_pSender = std::make_unique<COvBpMsg>();
    WatchLine(kGwWarnModule, kWatchProgress, "bp link COM:%d", settings.pagerPort);
    return m_pSender->Init(static_cast<short>(settings.pagerPort));
}

void CBpThreadProc::Deliver(const CWarnRequest& request, const WarnSettingsValues&) {
    const std::string number = request.Text(CWarnRequest::kPagerNumber);
    const std::string dial = number + "," + request.Text(CWarnRequest::kPagerText);
    // The dial string goes into a modem command: anything but what a keypad
    // dials could make the modem obey more than the dial. The receiver's
    // contact may itself carry an information code after a comma.
    if (!IsPagerDialString(dial.c_str())) {
        WatchLine(kGwWarnModule, kWatchWarning, "pager request refused: not a dial string: %s",
                  LoggedValue(dial).c_str());
        Record(CWarnResultLog::kInvalidData, request, "refused: not a dial string");
        return;
    }
    WatchLine(kGwWarnModule, kWatchDetail, "Send---------->BP %s", dial.c_str());
    if (m_pSender && m_pSender->SendMsg(dial.c_str(), 1, 30000) != 0) {
        Record(CWarnResultLog::kSent, request);
        WatchLine(kGwWarnModule, kWatchProgress, "\nsend bp alert succeed!");
    } else {
        Record(CWarnResultLog::kSendFailed, request);
        WatchLine(kGwWarnModule, kWatchWarning, "\nsend alert data fail");
    }
}
