// The event file list of the sound and telephone pages.
#include "gwconfig/eventfilelist.h"

#include "gwconfig/warneventrows.h"

CEventFileList::CEventFileList(int upsType, Kind kind) {
    for (const WarnEventRow& r : WarnEventRows(upsType)) {
        m_rows.push_back({r.textId, kind == Kind::kSound ? r.soundItem : r.voiceItem, {}, {}});
    }
}

void CEventFileList::Load(const CSettingsSnapshot& s) {
    for (Row& row : m_rows) {
        row.snapFile = s.TextOrDefault(row.item);
        row.file = row.snapFile;
    }
}

void CEventFileList::SetFile(std::size_t row, std::string file) {
    if (row < m_rows.size()) {
        m_rows[row].file = std::move(file);
    }
}

bool CEventFileList::Changed() const {
    for (const Row& row : m_rows) {
        if (row.file != row.snapFile) {
            return true;
        }
    }
    return false;
}

void CEventFileList::AddFiles(COvfDataGroup& group) const {
    for (const Row& row : m_rows) {
        group.Add(row.file.c_str(), row.item);
    }
}
