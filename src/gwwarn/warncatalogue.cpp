// Reading the warning definitions and the event catalogue.
#include "gwwarn/warncatalogue.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovdb/ovdb.h"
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

bool OpenOrLog(COvDB& db, const char* sql) {
    if (db.Open(sql) && db.MoveFirst()) {
        return true;
    }
    GwWarnLog(kWatchWarning, "m_pOvDB->Open(%s)--------------------------->fail!", sql);
    return false;
}

}  // namespace

WarnFileDirectories WarnFileDirectories::FromSettings() {
    return {FileDirectory(SettingKey::kSoundPath, "sound"),
            FileDirectory(SettingKey::kVoicePath, "voice")};
}

bool ReadWarnCatalogue(COvDB& db, CWarnCatalogue& out) {
    CWarnCatalogue read;
    if (!OpenOrLog(db, kSelectEventTypes)) {
        return false;
    }
    while (!db.IsEof()) {
        CEventType t;
        t.eventId = db.GetIntValue("et_id");
        t.desc = db.GetStringValue("et_desc");
        t.param = db.GetIntValue("et_param");
        t.level = db.GetIntValue("et_level");
        t.condition.paramType = db.GetIntValue("et_param_type");
        t.condition.mask = db.GetIntValue("et_mask");
        t.condition.value1 = db.GetFloatValue("et_value1");
        t.condition.value2 = db.GetFloatValue("et_value2");
        read.eventTypes.push_back(std::move(t));
        if (!db.MoveNext()) {
            break;
        }
    }
    if (!OpenOrLog(db, kSelectWarnDefinitions)) {
        return false;
    }
    while (!db.IsEof()) {
        CWarnDefinition d;
        d.eventId = db.GetIntValue("et_id");
        d.warnType = db.GetIntValue("wt_id");
        d.active = db.GetIntValue("wd_active");
        d.user = db.GetStringValue("wd_user");
        d.target = db.GetStringValue("wd_target");
        d.desc = db.GetStringValue("wd_desc");
        d.memo = db.GetStringValue("wd_memo");
        read.definitions.push_back(std::move(d));
        if (!db.MoveNext()) {
            break;
        }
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
