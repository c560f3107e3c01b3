// What the warning engine reads from the event database: the warning
// definitions ("t_warndef", in `wd_id` order) and the event types
// ("t_event_type"), whose ids make up the alarm state list. The reader runs
// the statements the engine always sends, fills the lists only when the
// queries succeed, and logs a failed query at level 300.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwwarn/eventcondition.h"

class COvDB;

// One row of "t_warndef".
struct CWarnDefinition {
    int eventId = 0;     // et_id
    int warnType = 0;    // wt_id, a WarnType
    int active = 0;      // wd_active
    std::string user;    // wd_user
    std::string target;  // wd_target: number, address, or pop-up level
    std::string desc;    // wd_desc, translated; a full path for sound and voice
    std::string memo;    // wd_memo: SMS message, e-mail body
};

// One row of "t_event_type".
struct CEventType {
    int eventId = 0;           // et_id
    std::string desc;          // et_desc, translated
    int param = 0;             // et_param: the item that carries the value
    int level = 0;             // et_level
    EventCondition condition;  // et_param_type, et_mask, et_value1, et_value2
};

inline constexpr const char* kSelectWarnDefinitions =
    "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef order by "
    "wd_id";
inline constexpr const char* kSelectEventTypes = "select * from t_event_type";

// The catalogue as the event database holds it: texts untranslated, sound and
// voice files without their directory; the definitions in `wd_id` order.
struct CWarnCatalogue {
    std::vector<CEventType> eventTypes;
    std::vector<CWarnDefinition> definitions;
};

// The directories of the sound and voice files: the program directory, CONFIG
// `soundpath` (default "sound") or `voicepath` (default "voice") of the
// settings file, and a '/'.
struct WarnFileDirectories {
    std::string sound;
    std::string voice;

    static WarnFileDirectories FromSettings();
};

// Reads the event types and the warning definitions. true when both queries
// ran (out replaced); a failed one is logged.
AW_EXPORT bool ReadWarnCatalogue(COvDB& db, CWarnCatalogue& out);

// The lists as the engine uses them: descriptions translated, and for sound
// and voice `wd_desc` put after its directory; the ids of the event types,
// which make up the alarm state list.
AW_EXPORT std::vector<CEventType> TranslatedEventTypes(const std::vector<CEventType>& types);
AW_EXPORT std::vector<CWarnDefinition> PreparedDefinitions(
    const std::vector<CWarnDefinition>& definitions, const WarnFileDirectories& directories);
AW_EXPORT std::vector<int> EventIdsOf(const std::vector<CEventType>& types);
