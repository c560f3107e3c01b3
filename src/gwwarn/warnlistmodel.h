// CWarnListModel: the rows of one of the engine's two lists, the warning log
// window and the pop-up window. The service shows no window, so each is a
// model only: the channel logic adds rows at the top (newest first), and the
// session agent or a test reads them. Safe to use from any thread.
//
// A list holds the newest kMostRows rows: a line that flaps for a day adds
// tens of thousands, which the result log file keeps; the list drops the
// oldest rather than grow with them.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

struct WarnListRow {
    std::string type;    // level name: "Information", "Warning", "Error"
    std::string number;  // "%04d"
    std::string date;    // "%04d-%02d-%02d", year, month, day
    std::string time;    // "%02d:%02d:%02d": padded, so that the column reads as times
    std::string from;
    std::string text;    // the warning event
    std::string status;  // channel and result names; empty in the pop-up list

    bool operator==(const WarnListRow&) const = default;
};

class AW_EXPORT CWarnListModel {
public:
    static constexpr std::size_t kMostRows = 1000;

    // The string ids of the columns of each list, left to right.
    static const std::vector<UINT>& WarningLogColumns();
    static const std::vector<UINT>& PopupColumns();

    // Puts a row at the top whose number is the row count plus one (the
    // rows dropped from the bottom still counted).
    void AddTop(const std::string& type, const SYSTEMTIME& time, const std::string& from,
                const std::string& text, const std::string& status);
    // Replaces every row (the top kMostRows of them).
    void SetRows(std::vector<WarnListRow> rows);
    // Empties the list.
    void Clear();

    std::vector<WarnListRow> Rows() const;
    int RowCount() const;

    static std::string DateText(const SYSTEMTIME& time);
    static std::string TimeText(const SYSTEMTIME& time);
    static std::string NumberText(int number);

private:
    mutable std::mutex m_lock;
    std::deque<WarnListRow> m_rows;  // top first
    std::size_t m_count = 0;         // rows set and added, those dropped included
};
