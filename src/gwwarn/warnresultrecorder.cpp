// Recording delivery results.
#include "gwwarn/warnresultrecorder.h"

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/gwwarnlog.h"
#include "gwwarn/gwwarnstrings.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/platforminfo.h"

namespace {

COvfData ByteItem(BYTE value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_BYTE(value);
    return item;
}

}  // namespace

CWarnResultRecorder::CWarnResultRecorder(COvLMsg* channel, CWarnResultLog log)
    : m_pChannel(channel), m_log(std::move(log)) {}

int CWarnResultRecorder::Record(int channelCode, WORD result, const std::string& from,
                                const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    CWarnResultLog::Record record;
    record.result = result;
    record.time = CWarnResultLog::Now();
    record.from = from;
    record.text = text;
    record.status = ResultStatus(channelCode, result);
    if (!m_log.Append(record)) {
        WatchLine(kGwWarnModule, kWatchWarning, "%s", TranslatedWarnText(kStrOpenLogError));
        return 0;
    }
    if (m_pChannel != nullptr && PlatformInfo::Current().IsVersion6OrLater()) {
        COvfDataGroup group;
        group.Add(from.c_str(), kItemWarnResultFrom);
        group.Add(text.c_str(), kItemWarnResultText);
        group.Add(static_cast<short>(result), kItemWarnResultLevel);
        group.Add(ByteItem(static_cast<BYTE>(result), kItemWarnResultCode));
        group.Add(ByteItem(static_cast<BYTE>(channelCode), kItemWarnResultChannel));
        group.Add(1, kItemWarnResult);
        m_pChannel->SendMsg(group, 0);
    }
    if (m_pLogWindow) {
        m_pLogWindow->AddTop(LevelName(result), record.time, record.from, record.text,
                             record.status);
    }
    return 1;
}

std::vector<WarnListRow> CWarnResultRecorder::RowsOf(
    const std::vector<CWarnResultLog::Record>& records) {
    std::vector<WarnListRow> rows;
    rows.reserve(records.size());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        rows.push_back({LevelName(it->result),
                        CWarnListModel::NumberText(static_cast<int>(rows.size()) + 1),
                        CWarnListModel::DateText(it->time), CWarnListModel::TimeText(it->time),
                        it->from, it->text, it->status});
    }
    return rows;
}

bool CWarnResultRecorder::ShowLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pLogWindow) {
        return false;
    }
    m_pLogWindow = std::make_unique<CWarnListModel>();
    m_pLogWindow->SetRows(RowsOf(m_log.Read()));
    return true;
}

bool CWarnResultRecorder::HasLog() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pLogWindow != nullptr;
}

std::vector<WarnListRow> CWarnResultRecorder::LogRows() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pLogWindow ? m_pLogWindow->Rows() : std::vector<WarnListRow>();
}

int CWarnResultRecorder::ClearLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_log.Clear()) {
        WatchLine(kGwWarnModule, kWatchWarning, "%s", TranslatedWarnText(kStrOpenLogError));
        return 0;
    }
    if (m_pLogWindow) {
        m_pLogWindow->Clear();
    }
    return 1;
}

void CWarnResultRecorder::DestroyLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pLogWindow.reset();
}
