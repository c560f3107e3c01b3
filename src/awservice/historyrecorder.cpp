// The history recorder.
#include "awservice/historyrecorder.h"

#include <charconv>
#include <climits>
#include <cstdio>

#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr int kLinkRemote = 2;
constexpr std::time_t kDay = 86400;

// "%.2f" with '.' whatever the locale.
std::string Fixed2(float value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.00");
}

std::string DateText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

// A string literal for the statement: quotes doubled, nothing else changed.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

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

std::string CHistoryRecorder::InsertStatement(const SYSTEMTIME& now) const {
    const Sample& s = m_sample;
    std::string sql =
        "insert into "
        "T_History(H_date,H_srdy,H_srpl,H_scdy,H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,H_sdsrzs,"
        "H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,H_lbjhzs,H_upsdxzs,H_IP) ";
    sql += " values ('" + DateText(now) + "'";
    for (float value : {s.inputVoltage, s.inputFrequency, s.outputVoltage, s.outputFrequency,
                        s.outputLoad, s.batteryCapacity, s.temperature}) {
        sql += "," + Fixed2(value);
    }
    for (int value : {s.batteryVoltage, s.mains, s.batteryLow, s.bypass, s.upsFailed, s.upsType,
                      s.testing, s.shutdown, s.beeper, s.disconnected}) {
        sql += "," + std::to_string(value);
    }
    sql += "," + Quoted(s.address) + ")";
    return sql;
}

int CHistoryRecorder::Tick(const COvfDataGroup& stored, const SYSTEMTIME& now) {
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        InitWatch(kModule, kWatchDetail);
        Watch("history sample skipped: no database");
        return 0;
    }
    Update(stored);
    if (m_sample.disconnected != 0) {
        return 0;
    }
    std::string sql = InsertStatement(now);
    auto guard = m_pDb->Lock();
    if (m_pDb->Db().ExecuteSQL(sql.c_str()) == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("m_pOvDB->ExecuteSQL(%s)---------------->fail!", sql.c_str());
        return 0;
    }
    InitWatch(kModule, kWatchProgress);
    Watch("m_pOvDB->ExecuteSQL(%s)---------------->Success!", sql.c_str());
    return 1;
}

std::string CHistoryRecorder::PurgeStatement(std::time_t before) {
    tm local{};
    localtime_r(&before, &local);
    char text[128];
    std::snprintf(text, sizeof text,
                  "delete from T_History where H_date<#%04d-%02d-%02d %02d:%02d:%02d#",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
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
    std::string sql = PurgeStatement(now - span);
    auto guard = m_pDb->Lock();
    if (m_pDb->Db().ExecuteSQL(sql.c_str()) == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("m_pOvDB->ExecuteSQL(%s)---------------->fail!", sql.c_str());
        return 0;
    }
    InitWatch(kModule, kWatchProgress);
    Watch("history older than %llu days removed", keep);
    return 1;
}
