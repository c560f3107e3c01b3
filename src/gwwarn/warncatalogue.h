// What the warning engine reads from the event database: the warning
// definitions ("t_warndef", in `wd_id` order) and the event types
// ("t_event_type"), whose ids make up the alarm state list. The reader runs
// the tables' readers (eventdb), fills the lists only when both queries
// succeed, and logs a failed query at level 300.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "eventdb/eventtypetable.h"
#include "eventdb/warndefinitiontable.h"
#include "gwwarn/eventcondition.h"

class COvDB;

// A row of "t_warndef" and one of "t_event_type", as the engine uses them.
using CWarnDefinition = WarnDefinitionRow;
using CEventType = EventTypeRow;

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
