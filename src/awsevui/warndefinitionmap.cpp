// The agent's warning definitions.
#include "awsevui/warndefinitionmap.h"

#include "gwwarn/warnchannel.h"
#include "ovapi/watch.h"
#include "ovdb/ovdb.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kModule = "AwSevUI";

}  // namespace

bool CWarnDefinitionMap::Load(COvDB& db, const std::string& soundDirectory) {
    std::map<std::pair<int, int>, CWarnDefinition> rows;
    if (db.Open(kSelectAgentWarnDefinitions) == 0 || db.MoveFirst() == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("SQL=%s-------------------------Fail!", kSelectAgentWarnDefinitions);
        Clear();
        return false;
    }
    while (db.IsEof() == 0) {
        CWarnDefinition d;
        d.eventId = db.GetIntValue("et_id");
        d.warnType = db.GetIntValue("wt_id");
        d.active = db.GetIntValue("wd_active");
        d.user = db.GetStringValue("wd_user");
        d.target = db.GetStringValue("wd_target");
        d.desc = GetTranslateText(db.GetStringValue("wd_desc"));
        d.memo = db.GetStringValue("wd_memo");
        if (d.warnType == kWarnTypeSound) {
            d.desc = soundDirectory + d.desc;
        }
        rows[{d.eventId, d.warnType}] = std::move(d);
        if (db.MoveNext() == 0) {
            break;
        }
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
