// The pager sender: a modem dial with the pager code keyed after a pause.
#include "ovwarn/ovbpmsg.h"

#include <unistd.h>

#include <string>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovcomm/ovcomm.h"
#include "ovsms/modemreply.h"
#include "ovsms/phonenumber.h"

namespace {

constexpr const char* kModule = "OVWARND.dll";
constexpr int kPagerBaud = 19200;
constexpr int kHangUpWaitMs = 3500;
constexpr std::size_t kHangUpReplyBytes = 16;
constexpr int kDialSettleMs = 3000;
constexpr std::size_t kDialReplyBytes = 510;

bool Send(COvComm& link, const std::string& command) {
    return link.SendData(reinterpret_cast<const BYTE*>(command.data()),
                         static_cast<DWORD>(command.size())) != 0;
}

}  // namespace

COvBpMsg::COvBpMsg() = default;

COvBpMsg::COvBpMsg(const COvBpMsg& /*other*/) {}

COvBpMsg& COvBpMsg::operator=(const COvBpMsg& other) {
    if (this != &other) {
        delete m_pComm;
        m_pComm = nullptr;
        m_bInit = 0;
    }
    return *this;
}

COvBpMsg::~COvBpMsg() {
    delete m_pComm;
}

int COvBpMsg::Init(short port) {
    if (m_bInit) {
        return 1;
    }
    if (port <= 0) {
        WatchLine(kModule, kWatchWarning, "COM config error!\n");
        return 0;
    }
    delete m_pComm;
    m_pComm = new COvComm();
    if (!m_pComm->Initialize(port, kPagerBaud, kComReadThreaded)) {
        WatchLine(kModule, kWatchWarning, "init COvComm instence fail!\n");
        delete m_pComm;
        m_pComm = nullptr;
        return 0;
    }
    m_bInit = 1;
    return 1;
}

int COvBpMsg::SendMsg(const char* dial, int tries, int timeoutMs) {
    if (dial == nullptr || dial[0] == '\0') {
        WatchLine(kModule, kWatchWarning, "BP message is empty!\n");
        return 0;
    }
    if (!IsPagerDialString(dial)) {
        WatchLine(kModule, kWatchWarning,
                  "BP call refused: \"%s\" is not a pager number and code (digits, +, *, # and "
                  "the pause \",\" only)\n",
                  LoggedValue(dial).c_str());
        return 0;
    }
    if (m_pComm == nullptr) {
        return 0;
    }
    COvComm& link = *m_pComm;
    CModemReply reply;
    DrainModemInput(link);
    if (Send(link, "ATH\r")) {
        reply.ReadFrom(link, "", kHangUpWaitMs, kHangUpReplyBytes);
    }
    if (reply.Empty()) {
        WatchLine(kModule, kWatchWarning, "BP: no modem answers on COM%d\n", link.GetCurrentPort());
        return 0;
    }
    const std::string command = "ATDT" + std::string(dial) + "\r";
    WatchLine(kModule, kWatchDetail, "ATDT%s\n", dial);
    usleep(static_cast<useconds_t>(kDialSettleMs) * 1000);
    for (int attempt = 0; attempt < tries; ++attempt) {
        DrainModemInput(link);
        reply.Clear();
        if (!Send(link, command)) {
            return 0;  // the line is down
        }
        reply.ReadFrom(link, "", timeoutMs, kDialReplyBytes);
        switch (reply.Final()) {
            case ModemFinal::kBusy:
                continue;
            case ModemFinal::kError:
            case ModemFinal::kNoDialtone:
                // Nothing was dialled: another try would fail the same way.
                WatchLine(kModule, kWatchWarning, "BP call failed: the modem answered %s\n",
                          reply.Printable().c_str());
                return 0;
            default:
                break;
        }
        if (reply.Contains("BUSY")) {
            continue;
        }
        if (!reply.Empty()) {
            return 1;
        }
    }
    return 0;
}
