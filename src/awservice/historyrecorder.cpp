// The history recorder.
#include "awservice/historyrecorder.h"

#include <climits>

#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr int kLinkRemote = 2;
constexpr std::time_t kDay = 86400;

}  // namespace

int CHistoryRecorder::TimerIntervalMs(const COvfDataGroup& stored) {
    int on = stored.GetIndex(kItemIsRecord);
    int space = stored.GetIndex(kItemRecordSpace);
    if (on < 0 || stored.GetAt(on).Get_int() != 1 || space < 0) {
        return 0;
    }
    unsigned long long minutes = stored.GetAt(space).Get_UINT();
    if (minutes == 0) {
        // A zero interval would store a row on every pass of the loop.
        minutes = 1;
    }
    unsigned long long ms = minutes * 60000ULL;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void CHistoryRecorder::Update(const COvfDataGroup& stored) {
    auto number = [&](UINT id, float& field) {
        int i = stored.GetIndex(id);
        if (i >= 0) {
            field = stored.GetAt(i).Get_float();
        }
    };
    auto integer = [&](UINT id, int& field) {
        int i = stored.GetIndex(id);
        if (i >= 0) {
            field = stored.GetAt(i).Get_int();
        }
    };
    number(kItemInputVoltage, m_sample.inputVoltage);
    number(kItemInputFrequency, m_sample.inputFrequency);
    number(kItemOutputVoltage, m_sample.outputVoltage);
    number(kItemOutputFrequency, m_sample.outputFrequency);
    number(kItemOutputLoad, m_sample.outputLoad);
    number(kItemBatteryCapacity, m_sample.batteryCapacity);
    number(kItemInternalTemperature, m_sample.temperature);
    integer(kItemBatteryVoltage, m_sample.batteryVoltage);
    integer(kItemMainsFailed, m_sample.mains);
    integer(kItemBatteryLow, m_sample.batteryLow);
    integer(kItemOnBypass, m_sample.bypass);
    integer(kItemUpsFailed, m_sample.upsFailed);
    integer(kItemUpsType, m_sample.upsType);
    integer(kItemSelfTestRunning, m_sample.testing);
    integer(kItemUpsShutdownActive, m_sample.shutdown);
    integer(kItemBeeperOn, m_sample.beeper);
    integer(kItemDisconnected, m_sample.disconnected);
    int link = stored.GetIndex(kItemLink);
    int ip = stored.GetIndex(kItemIp);
    if (link >= 0 && stored.GetAt(link).Get_int() == kLinkRemote && ip >= 0) {
        m_sample.address = stored.GetAt(ip).Get_string();
    } else {
        m_sample.address = "127.0.0.1";
    }
}

int CHistoryRecorder::Tick(const COvfDataGroup& stored, const SYSTEMTIME& now) {
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        WatchLine(kModule, kWatchDetail, "history sample skipped: no database");
        return 0;
    }
    Update(stored);
    if (m_sample.disconnected != 0) {
        return 0;
    }
    const std::string sql = CHistoryTable::InsertStatement(now, m_sample);
    auto guard = m_pDb->Lock();
    if (!CHistoryTable(m_pDb->Db()).Insert(now, m_sample)) {
        WatchLine(kModule, kWatchWarning, "m_pOvDB->ExecuteSQL(%s)---------------->fail!",
                  sql.c_str());
        return 0;
    }
    WatchLine(kModule, kWatchProgress, "m_pOvDB->ExecuteSQL(%s)---------------->Success!",
              sql.c_str());
    return 1;
}

int CHistoryRecorder::PurgeIfDue(const COvfDataGroup& stored, std::time_t now) {
    if (m_purged && now >= m_lastPurge && now - m_lastPurge < kDay) {
        return 1;
    }
    int days = stored.GetIndex(kItemRecordDate);
    if (days < 0) {
        return 1;  // not known yet: nothing is removed on a guess
    }
    m_purged = true;
    m_lastPurge = now;
    unsigned long long keep = stored.GetAt(days).Get_UINT();
    if (keep == 0) {
        return 1;
    }
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        return 0;
    }
    std::time_t span = keep > static_cast<unsigned long long>(now / kDay)
                           ? now
                           : static_cast<std::time_t>(keep) * kDay;
    const SYSTEMTIME before = LocalSystemTime(now - span);
    auto guard = m_pDb->Lock();
    if (!CHistoryTable(m_pDb->Db()).Purge(before)) {
        WatchLine(kModule, kWatchWarning, "m_pOvDB->ExecuteSQL(%s)---------------->fail!",
                  CHistoryTable::PurgeStatement(before).c_str());
        return 0;
    }
    WatchLine(kModule, kWatchProgress, "history older than %llu days removed", keep);
    return 1;
}
