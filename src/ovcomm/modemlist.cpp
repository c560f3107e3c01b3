// Probing the serial ports for voice modems.
#include "ovcomm/modemlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "contracts/items.h"
#include "ovapi/numbertext.h"
#include "ovapi/settingstable.h"
#include "ovapi/text.h"
#include "ovapi/watch.h"
#include "ovcomm/atmodem.h"
#include "ovcomm/ovcomm.h"
#include "ovcomm/serialports.h"
#include "ovcomm/tapierror.h"

namespace {

const char* const kModule = "GwConfig.dll";
constexpr int kProbeBaud = 115200;

// A modem's name goes into logs and a combo box: printable ASCII only.
std::string PrintableName(const std::string& text) {
    std::string name;
    for (char c : ovtext::Trim(text, ovtext::kLineBlanks)) {
        name += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return name;
}

DWORD OpenError(ComOpenFailure failure) {
    switch (failure) {
        case kComOpenInUse:
            return kLineErrAllocated;
        case kComOpenMissing:
            return kLineErrNoDevice;
        default:
            return kLineErrOperationFailed;
    }
}

}  // namespace

bool ListsVoiceClass(const std::string& classes) {
    std::string list;
    for (char c : classes) {
        list += (c == '(' || c == ')') ? ',' : c;
    }
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string token(ovtext::Trim(list.substr(start, end - start), ovtext::kLineBlanks));
        start = end + 1;
        if (token.empty()) {
            continue;
        }
        // Classes such as "2.0" are written with '.' whatever the locale.
        const char* rest = nullptr;
        const double low = CTextToDouble(token.c_str(), &rest);
        if (rest == token.c_str()) {
            continue;
        }
        double high = low;
        if (*rest == '-') {
            const char* upper = rest + 1;
            high = CTextToDouble(upper, &rest);
            if (rest == upper) {
                continue;
            }
        }
        if (*rest != '\0') {
            continue;
        }
        if (low <= 8 && 8 <= high) {
            return true;
        }
    }
    return false;
}

int CModemList::UpsSerialPort(int linkKind, int portCode) {
    return linkKind == 3 && portCode >= 1 && portCode <= 255 ? portCode : 0;
}

int CModemList::ConfiguredUpsSerialPort() {
    const SettingRow* link = FindSetting(kItemLink);
    const SettingRow* comm = FindSetting(kItemComm);
    if (link == nullptr || comm == nullptr) {
        return 0;
    }
    const std::string file = SettingsFilePath();
    return UpsSerialPort(ReadSetting(*link, file).number, ReadSetting(*comm, file).number);
}

bool CModemList::Examine(int index, int port, std::string* name) {
    char number[16];
    std::snprintf(number, sizeof number, "%-2d, ", index);
    std::string line = number;
    m_strName.clear();
    m_nPort = 0;
    COvComm link;
    if (!link.Initialize(port, kProbeBaud, kComReadThreaded)) {
        WatchLine(kModule, kWatchError, "%slineOpen error: %s\n", line.c_str(),
                  TapiErrorText(OpenError(link.GetOpenFailure())).c_str());
        return false;
    }
    CAtModem modem(link);
    bool qualifies = false;
    bool answered = modem.Command("AT", m_replyTimeoutMs).Ok();
    if (answered) {
        modem.Command("ATE0", m_replyTimeoutMs);
        CAtModem::Reply classes = modem.Command("AT+FCLASS=?", m_replyTimeoutMs);
        qualifies = classes.Ok() && ListsVoiceClass(classes.Text());
        CAtModem::Reply model = modem.Command("AT+GMM", m_replyTimeoutMs);
        if (!model.Ok() || model.lines.empty()) {
            model = modem.Command("ATI", m_replyTimeoutMs);
        }
        if (model.Ok()) {
            m_strName = model.lines.empty() ? std::string() : PrintableName(model.lines[0]);
        }
    }
    link.Close();
    line += qualifies ? "Y, " : "N, ";
    line += "serial - ";
    if (!answered) {
        line += "Line Unnamed";
    } else if (m_strName.empty()) {
        line += "Line Name is Empty";
        // A modem without a model name is still offered, by its port.
        m_strName = "Modem on COM" + std::to_string(port);
    } else {
        line += m_strName;
    }
    m_nPort = port;
    line += " - COM" + std::to_string(port) + "\n";
    WatchLine(kModule, kWatchError, "%s", line.c_str());
    if (qualifies) {
        WatchLine(kModule, kWatchDetail, "MODEM:%s", m_strName.c_str());
        *name = m_strName;
    }
    return qualifies;
}

int CModemList::Enumerate(std::string names[kMaxModems], int ports[kMaxModems]) {
    m_nDevices = 0;
    m_nModems = 0;
    CUIntArray candidates;
    if (m_portsSet) {
        candidates = m_ports;
    } else {
        EnumerateSerialPorts(candidates);
    }
    std::erase_if(candidates, [&](UINT port) {
        return std::find(m_excluded.begin(), m_excluded.end(), port) != m_excluded.end();
    });
    if (candidates.empty()) {
        WatchLine(kModule, kWatchError, "No TAPI Line devices installed.\n");
        return 1;
    }
    WatchLine(kModule, kWatchError, "V   V    V  V           V  V  V  V\n");
    for (UINT port : candidates) {
        if (m_nModems == kMaxModems) {
            break;
        }
        std::string name;
        if (Examine(m_nDevices++, static_cast<int>(port), &name)) {
            names[m_nModems] = name;
            ports[m_nModems] = static_cast<int>(port);
            ++m_nModems;
        }
    }
    return 1;
}
