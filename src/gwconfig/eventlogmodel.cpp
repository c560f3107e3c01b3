// The event log viewer's rules.
#include "gwconfig/eventlogmodel.h"

#include <algorithm>

#include "gwconfig/csvwriter.h"
#include "gwconfig/gwconfigstrings.h"
#include "ovdb/ovdb.h"
#include "ovtranslate/translate.h"

std::string EventLevelText(int level) {
    switch (level) {
        case 1:
            return TranslatedConfigText(kStrLevelWarning);
        case 2:
            return TranslatedConfigText(kStrLevelSevere);
        default:
            return TranslatedConfigText(kStrLevelGeneral);
    }
}

CEventLogModel::CEventLogModel(COvDB* db, Clock clock) : m_pDb(db), m_clock(std::move(clock)) {
    const std::time_t now = Now();
    from = EventDay::Local(now - kDefaultSpan);
    to = EventDay::Local(now);
    m_from = from;
    m_to = to;
}

std::time_t CEventLogModel::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

std::optional<int> CEventLogModel::Level(int level) {
    return level >= 0 && level < kAllLevels ? std::optional<int>(level) : std::nullopt;
}

int CEventLogModel::PageTop(int lastId) const {
    return lastId > 0 ? std::min(lastId - 1, m_highestId) : m_highestId;
}

bool CEventLogModel::HighestId(int* id, bool* failed) {
    *failed = m_pDb == nullptr;
    return m_pDb != nullptr && CEventTable(*m_pDb).TableEnd(CEventTable::End::kHighest, id, failed);
}

bool CEventLogModel::WindowIds(int* lowest, int* highest, bool* failed) {
    *failed = false;
    using End = CEventTable::End;
    CEventTable table(*m_pDb);
    int first = 0;
    int last = 0;
    int tableLowest = 0;
    int tableHighest = 0;
    // The window's first and last events by date, through the date index;
    // the ids between them are about the window's size.
    if (!table.WindowEndByDate(m_from, m_to, End::kLowest, &first, failed) ||
        !table.WindowEndByDate(m_from, m_to, End::kHighest, &last, failed) ||
        !table.TableEnd(End::kLowest, &tableLowest, failed) || !HighestId(&tableHighest, failed)) {
        return false;
    }
    const long long span = static_cast<long long>(last) - first;
    // An event recorded after a clock was put back can lie outside
    // [first, last]; both ways below find it. A primary key walk ends at the
    // event found by date at the latest.
    const bool walkDown = static_cast<long long>(tableHighest) - last < span;
    const bool walkUp = static_cast<long long>(first) - tableLowest < span;
    if (!(walkDown ? table.WindowEndBetween(m_from, m_to, End::kHighest, last, tableHighest,
                                            highest, failed)
                   : table.WindowEnd(m_from, m_to, End::kHighest, highest, failed)) ||
        !(walkUp ? table.WindowEndBetween(m_from, m_to, End::kLowest, tableLowest, first, lowest,
                                          failed)
                 : table.WindowEnd(m_from, m_to, End::kLowest, lowest, failed))) {
        return false;
    }
    return true;
}

bool CEventLogModel::ReadPage(int lastId, std::vector<EventLogRow>* rows, bool* more) {
    if (m_pDb == nullptr) {
        return false;
    }
    std::vector<EventRow> read;
    // One row more than shown tells whether there is a next page.
    if (!CEventTable(*m_pDb).Page(m_from, m_to, Level(m_level), m_lowestId, PageTop(lastId),
                                  kPageRows + 1, &read)) {
        return false;
    }
    Append(read, rows, more);
    return true;
}

void CEventLogModel::Append(const std::vector<EventRow>& read, std::vector<EventLogRow>* rows,
                            bool* more) {
    *more = read.size() > static_cast<std::size_t>(kPageRows);
    const std::size_t n = *more ? static_cast<std::size_t>(kPageRows) : read.size();
    for (std::size_t i = 0; i < n; ++i) {
        const EventRow& r = read[i];
        EventLogRow row;
        row.id = r.id;
        row.ip = r.ip;
        row.time = r.date;
        row.memo = r.memo;
        row.level = EventLevelText(r.level);
        row.name = GetTranslateText(r.name.c_str());
        rows->push_back(std::move(row));
    }
}

bool CEventLogModel::Newer(int afterId, std::vector<EventLogRow>* rows, bool* more) {
    rows->clear();
    if (m_pDb == nullptr) {
        return false;
    }
    std::vector<EventRow> read;
    if (!CEventTable(*m_pDb).After(afterId, Level(level), kPageRows + 1, &read)) {
        return false;
    }
    Append(read, rows, more);
    return true;
}

bool CEventLogModel::Query(std::string* message) {
    if (to < from) {
        *message = TranslatedConfigText(kStrDateOrder);
        return false;
    }
    m_from = from;
    m_to = to;
    m_level = level >= 0 && level < kAllLevels ? level : kAllLevels;
    m_rows.clear();
    m_more = false;
    m_lowestId = 1;
    m_highestId = 0;
    bool failed = m_pDb == nullptr;
    int lowest = 0;
    int highest = 0;
    if (!failed && !WindowIds(&lowest, &highest, &failed) && !failed) {
        return true;  // no event in the window
    }
    m_lowestId = lowest;
    m_highestId = highest;
    if (failed || !ReadPage(0, &m_rows, &m_more)) {
        m_rows.clear();
        *message = TranslatedConfigText(kStrListFailed);
        return false;
    }
    return true;
}

bool CEventLogModel::FetchMore() {
    if (!m_more || m_rows.empty()) {
        return false;
    }
    std::vector<EventLogRow> page;
    bool more = false;
    if (!ReadPage(m_rows.back().id, &page, &more)) {
        return false;
    }
    m_rows.insert(m_rows.end(), page.begin(), page.end());
    m_more = more;
    return true;
}

bool CEventLogModel::Delete(const std::string& statement) {
    if (m_pDb == nullptr || m_pDb->ExecuteSQL(statement.c_str()) == 0) {
        return false;
    }
    std::string ignored;
    from = m_from;
    to = m_to;
    level = m_level;
    Query(&ignored);
    return true;
}

std::vector<std::string> CEventLogModel::ExportHeader() {
    return {TranslatedConfigText(kStrColTime), TranslatedConfigText(kStrColLevel),
            TranslatedConfigText(kStrColName), TranslatedConfigText(kStrColIpAddress),
            TranslatedConfigText(kStrColMemo)};
}

std::vector<std::string> CEventLogModel::ExportFields(const EventLogRow& row) {
    return {row.time, row.level, row.name, row.ip, row.memo};
}

bool CEventLogModel::Export(const std::string& file, int* written, std::string* message) {
    *written = 0;
    CCsvFile csv(file);
    if (!csv.Open() || !csv.Write(ExportHeader())) {
        *message = FormatConfigText(kStrExportFailed, file.c_str());
        return false;
    }
    int lastId = 0;
    bool more = true;
    int count = 0;
    while (more) {
        std::vector<EventLogRow> page;
        if (!ReadPage(lastId, &page, &more)) {
            *message = TranslatedConfigText(kStrListFailed);
            return false;
        }
        for (const EventLogRow& row : page) {
            if (!csv.Write(ExportFields(row))) {
                *message = FormatConfigText(kStrExportFailed, file.c_str());
                return false;
            }
            ++count;
        }
        if (!page.empty()) {
            lastId = page.back().id;
        }
        more = more && !page.empty();
    }
    if (!csv.Finish()) {
        *message = FormatConfigText(kStrExportFailed, file.c_str());
        return false;
    }
    *written = count;
    return true;
}
