// CWarnLogFile: the session agent's warning log window's model: the records
// of "Ampwarden.log" in file order, numbered from the record count down to 1
// (the newest is 0001), and the delivery results that come while it is
// open, added at the end on the same rule.
//
// The file is outside input (another program writes it; a foreign or
// damaged file may lie there): a trailing piece shorter than a record is
// left out, text that is not UTF-8 or holds control characters is shown
// with replacement marks, and each such finding is told once in the log.
// None of it stops the window.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwwarn/warnlistmodel.h"
#include "gwwarn/warnresultlog.h"

class AW_EXPORT CWarnLogFile {
public:
    enum class Status { kRead, kMissing, kOpenFailed };

    // The log at path (default: "Ampwarden.log" of the program directory).
    explicit CWarnLogFile(std::string path = std::string());

    // Fills the list from the file. kMissing lists nothing (an empty log);
    // kOpenFailed (no access) lists nothing and wants "Open log error!".
    Status Load();
    // Empties the file and the list. false when the file cannot be opened.
    bool Clear();
    // A delivery result that came while the window is open.
    void AddResult(int level, const SYSTEMTIME& time, const std::string& from,
                   const std::string& text, const std::string& status);

    std::vector<WarnListRow> Rows() const { return m_rows.Rows(); }
    int RowCount() const { return m_rows.RowCount(); }
    // What the last Load found wrong with the file (for the log and tests).
    const std::vector<std::string>& Findings() const { return m_findings; }

    // text as the window shows it: valid UTF-8, control characters and
    // invalid bytes replaced.
    static std::string Displayable(const std::string& text, bool* changed = nullptr);

private:
    void Renumber(std::vector<WarnListRow>& rows) const;

    CWarnResultLog m_log;
    CWarnListModel m_rows;
    std::vector<std::string> m_findings;
};
