// The lists of the warning log and pop-up windows.
#include "gwwarn/warnlistmodel.h"

#include <cstdio>
#include <iterator>

#include "gwwarn/gwwarnstrings.h"

const std::vector<UINT>& CWarnListModel::WarningLogColumns() {
    static const std::vector<UINT> columns{kStrColumnType,      kStrColumnNumber, kStrColumnDate,
                                           kStrColumnTime,      kStrColumnFrom,   kStrWarningEvent,
                                           kStrEventDescription};
    return columns;
}

const std::vector<UINT>& CWarnListModel::PopupColumns() {
    static const std::vector<UINT> columns{kStrColumnType, kStrColumnNumber, kStrColumnDate,
                                           kStrColumnTime, kStrColumnFrom,   kStrColumnEvent};
    return columns;
}

std::string CWarnListModel::DateText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

std::string CWarnListModel::TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::string CWarnListModel::NumberText(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

void CWarnListModel::AddTop(const std::string& type, const SYSTEMTIME& time,
                            const std::string& from, const std::string& text,
                            const std::string& status) {
    std::lock_guard<std::mutex> lock(m_lock);
    WarnListRow row{type,           NumberText(static_cast<int>(m_count) + 1),
                    DateText(time), TimeText(time),
                    from,           text,
                    status};
    m_rows.push_front(std::move(row));
    ++m_count;
    if (m_rows.size() > kMostRows) {
        m_rows.pop_back();
    }
}

void CWarnListModel::SetRows(std::vector<WarnListRow> rows) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_count = rows.size();
    if (rows.size() > kMostRows) {
        rows.resize(kMostRows);
    }
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // A deque keeps blocks it no longer needs; a list refilled from a big
    // log gives them back.
    m_rows.shrink_to_fit();
}

void CWarnListModel::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_count = 0;
}

std::vector<WarnListRow> CWarnListModel::Rows() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::vector<WarnListRow>(m_rows.begin(), m_rows.end());
}

int CWarnListModel::RowCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_rows.size());
}
