// The warning definitions the session agent acts on, the sound and pop-up
// rows of "t_warndef", keyed by event AND channel: an event with both a
// sound and a pop-up definition gives both. Of several rows for one event
// and channel the last read (highest `wd_id`) holds. Safe to use from any
// thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "contracts/export.h"
#include "gwwarn/warncatalogue.h"

class COvDB;

class AW_EXPORT CWarnDefinitionMap {
public:
    // Replaces the map with the database's rows; a sound row's `wd_desc`
    // becomes soundDirectory + the file name. false (map emptied, logged)
    // when the query fails.
    bool Load(COvDB& db, const std::string& soundDirectory);
    void Clear();
    // The definition of event on channel (a WarnType), if any.
    std::optional<CWarnDefinition> Find(int event, int warnType) const;
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::pair<int, int>, CWarnDefinition> m_rows;
};
