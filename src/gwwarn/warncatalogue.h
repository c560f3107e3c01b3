// What the warning engine reads from the event database: the warning
// definitions ("t_warndef", in `wd_id` order), the event types
// ("t_event_type") and the ids that make up the alarm state list. Each loader
// runs one of the statements the engine always sends, fills its list only
// when the query succeeds, and logs a failed query at level 300.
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
inline constexpr const char* kSelectEventIds = "select et_id from t_event_type";

// The directories of the sound and voice files: the program directory, CONFIG
// `soundpath` (default "sound") or `voicepath` (default "voice") of the
// settings file, and a '/'.
struct WarnFileDirectories {
    std::string sound;
    std::string voice;

    static WarnFileDirectories FromSettings();
};

// Loads the definitions; `wd_desc` is translated and, for sound and voice,
// put after its directory. true when the query ran (the list is replaced).
AW_EXPORT bool LoadWarnDefinitions(COvDB& db, const WarnFileDirectories& directories,
                                   std::vector<CWarnDefinition>& out);
// Loads the event types, descriptions translated. true when the query ran.
AW_EXPORT bool LoadEventTypes(COvDB& db, std::vector<CEventType>& out);
// The event ids of the catalogue, in the order read. true when the query ran.
AW_EXPORT bool LoadEventIds(COvDB& db, std::vector<int>& out);
