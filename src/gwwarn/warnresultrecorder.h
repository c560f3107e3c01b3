// CWarnResultRecorder: where every delivery attempt of every channel ends.
// One lock serialises the result-log appends of all channel workers and the
// engine's thread, and every change of the warning log window's list, so
// that records never interleave and the list follows the file.
//
// Recording one result: append the record to "Ampwarden.log" (a file that
// cannot be opened gives the watch-log line "Open log error!" at level 300,
// the service's form of a message box, and nothing else happens); send the
// result group for the session agent on the main channel (1538 from, 1539
// text, 1537 result as short, 1540 result as byte, 1541 channel code,
// 1536 = 1); and, while the warning log window exists, put its row on top.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwwarn/warnlistmodel.h"
#include "gwwarn/warnresultlog.h"

class COvLMsg;

class AW_EXPORT CWarnResultRecorder {
public:
    // channel: the member that sends the result group (may be null: no
    // group is sent). log: the result log (default: in the program
    // directory).
    explicit CWarnResultRecorder(COvLMsg* channel, CWarnResultLog log = CWarnResultLog());

    // Records one result as above. 1 when the record was appended, else 0.
    int Record(int channelCode, WORD result, const std::string& from, const std::string& text);

    // The warning log window: created on first use and filled from the log
    // file in file order, each record put at the top (newest first), the
    // numbers counting from 0001 at the top. Returns whether it was created
    // now.
    bool ShowLog();
    bool HasLog() const;
    std::vector<WarnListRow> LogRows() const;
    // "Clear All": truncates the log file and empties the list. 1 on success.
    int ClearLog();
    void DestroyLog();

    // Rows of the log window for records, as ShowLog fills it.
    static std::vector<WarnListRow> RowsOf(const std::vector<CWarnResultLog::Record>& records);

private:
    mutable std::mutex m_lock;
    COvLMsg* m_pChannel;
    CWarnResultLog m_log;
    std::unique_ptr<CWarnListModel> m_pLogWindow;
};
