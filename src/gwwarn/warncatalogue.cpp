// Reading the warning definitions and the event catalogue.
#include "gwwarn/warncatalogue.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovtranslate/translate.h"

namespace {

// A directory under the program directory named by a CONFIG key.
std::string FileDirectory(SettingKey key, const char* fallback) {
    std::string name = fallback;
    if (const SettingRow* row = FindSetting(key)) {
        std::string configured = ReadSetting(*row, SettingsFilePath()).text;
        if (!configured.empty()) {
            name = configured;
        }
    }
    return ProgramDirectory() + name + "/";
}

void LogFailed(const std::string& sql) {
    WatchLine(kGwWarnModule, kWatchWarning, "m_pOvDB->Open(%s)--------------------------->fail!",
              sql.c_str());
}

}  // namespace

WarnFileDirectories WarnFileDirectories::FromSettings() {
    return {FileDirectory(SettingKey::kSoundPath, "sound"),
            FileDirectory(SettingKey::kVoicePath, "voice")};
}

bool ReadWarnCatalogue(COvDB& db, CWarnCatalogue& out) {
    CWarnCatalogue read;
    if (!CEventTypeTable(db).Rows(&read.eventTypes)) {
        LogFailed(CEventTypeTable::RowsStatement());
        return false;
    }
    if (!CWarnDefinitionTable(db).Definitions(&read.definitions)) {
        LogFailed(CWarnDefinitionTable::DefinitionsStatement());
        return false;
    }
    out = std::move(read);
    return true;
}

std::vector<CEventType> TranslatedEventTypes(const std::vector<CEventType>& types) {
    std::vector<CEventType> out = types;
    for (CEventType& t : out) {
        const std::string raw = t.desc;
        t.desc = GetTranslateText(raw.c_str());
    }
    return out;
}

std::vector<CWarnDefinition> PreparedDefinitions(const std::vector<CWarnDefinition>& definitions,
                                                 const WarnFileDirectories& directories) {
    std::vector<CWarnDefinition> out = definitions;
    for (CWarnDefinition& d : out) {
        const std::string raw = d.desc;
        d.desc = GetTranslateText(raw.c_str());
        if (d.warnType == kWarnTypeSound) {
            d.desc = directories.sound + d.desc;
        } else if (d.warnType == kWarnTypeVoice) {
            d.desc = directories.voice + d.desc;
        }
    }
    return out;
}

std::vector<int> EventIdsOf(const std::vector<CEventType>& types) {
    std::vector<int> ids;
    for (const CEventType& t : types) {
        ids.push_back(t.eventId);
    }
    return ids;
}
