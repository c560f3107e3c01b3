// The console's receiver.
#include "consolemsg.h"

#include "consolestrings.h"
#include "contracts/items.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "Ampwarden.exe";
// An alert value is shown once reported this often in a row.
constexpr int kAlertReports = 3;
constexpr int kAlertRemoteUnmonitored = 2;

}  // namespace

bool CConsoleMsg::IsWindowItem(UINT id) {
    return (id >= kItemUpsMaker && id <= kItemUpsVersion) ||
           (id >= kItemRatedVoltage && id <= kItemRatedFrequency) ||
           (id >= kItemInputVoltage && id <= kItemBatteryRuntime) ||
           (id >= kItemMainsFailed && id <= kItemReadings) || id == kItemServiceBeat ||
           id == kItemEventWarned || id == kItemHelpChosen || id == kItemLink || id == kItemComm ||
           id == kItemCmdQuit;
}

void CConsoleMsg::OnReceive(COvfDataGroup* group, UINT) {
    if (!Enabled() || group == nullptr) {
        return;
    }
    for (int i = 0; i < group->GetSize(); ++i) {
        const COvfData& item = group->GetAt(i);
        const UINT id = item.m_nID;
        if (IsWindowItem(id)) {
            // A trace of every item, for a switched-on watch log only.
            WatchLine(kModule, kWatchDetail, "\nMsgID------->%d", static_cast<int>(id));
            m_pTarget->StatusItem(item);
        } else if (id == kItemSearchResult) {
            if (item.GetKind() == COvfData::kString) {
                m_pTarget->SearchResult(item.Get_string());
            }
        } else if (id == kItemPortUnavailable) {
            m_pTarget->Message(TranslatedConsoleText(kStrPortUnavailable));
        } else if (id == kItemAlert) {
            if (item.GetKind() != COvfData::kInt) {
                continue;
            }
            const int value = item.Get_int();
            if (value == m_lastAlert) {
                return;
            }
            if (m_repeat < kAlertReports) {
                ++m_repeat;
                return;
            }
            m_repeat = 0;
            if (value == kAlertRemoteUnmonitored) {
                m_pTarget->Message(TranslatedConsoleText(kStrRemoteNotMonitored));
            }
            m_lastAlert = value;
        }
    }
}
