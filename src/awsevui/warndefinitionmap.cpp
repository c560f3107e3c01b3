// The agent's warning definitions.
#include "awsevui/warndefinitionmap.h"

#include "gwwarn/warnchannel.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwSevUI";

}  // namespace

bool CWarnDefinitionMap::Load(COvDB& db, const std::string& soundDirectory) {
    // The agent serves the pop-up and the sound channels.
    const std::vector<int> channels = {kWarnTypePopup, kWarnTypeSound};
    std::vector<CWarnDefinition> read;
    if (!CWarnDefinitionTable(db).Definitions(&read, channels)) {
        WatchLine(kModule, kWatchWarning, "SQL=%s-------------------------Fail!",
                  CWarnDefinitionTable::DefinitionsStatement(channels).c_str());
        Clear();
        return false;
    }
    std::map<std::pair<int, int>, CWarnDefinition> rows;
    for (CWarnDefinition& d : PreparedDefinitions(read, {soundDirectory, ""})) {
        rows[{d.eventId, d.warnType}] = std::move(d);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_rows = std::move(rows);
    return true;
}

void CWarnDefinitionMap::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_rows.clear();
}

std::optional<CWarnDefinition> CWarnDefinitionMap::Find(int event, int warnType) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_rows.find({event, warnType});
    if (it == m_rows.end()) {
        return std::nullopt;
    }
    return it->second;
}

size_t CWarnDefinitionMap::Size() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows.size();
}
