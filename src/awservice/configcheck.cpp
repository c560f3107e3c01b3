// The configuration check.
#include "awservice/configcheck.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "contracts/items.h"
#include "crisis/crisisconditions.h"
#include "eventdb/eventtypetable.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovapi/settingtexts.h"
#include "ovapi/trustedfile.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return text;
}

bool SectionIsKnown(const std::string& section) {
    for (const SettingRow& row : SettingsTable()) {
        if (strcasecmp(row.section, section.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Edits (insert, delete, replace) between two keys, without regard to case.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = Lower(a.substr(i - 1, 1)) == Lower(b.substr(j - 1, 1));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The key of the section that an unknown key most likely meant, or "".
std::string NearestKey(const std::string& section, const std::string& key) {
    std::string best;
    std::size_t bestDistance = 3;  // a typo is one or two edits away
    for (const SettingRow& row : SettingsTable()) {
        if (strcasecmp(row.section, section.c_str()) != 0 ||
            (row.flags & kSettingNumberedKey) != 0) {
            continue;
        }
        const std::size_t d = Distance(key, row.key);
        if (d < bestDistance) {
            bestDistance = d;
            best = row.key;
        }
    }
    return best;
}

std::string Shown(const SettingRow& row, const std::string& value) {
    if ((row.flags & kSettingSecret) != 0) {
        return "the value";
    }
    if (value.size() > 60) {
        return "a value of " + std::to_string(value.size()) + " bytes";
    }
    return "\"" + LoggedValue(value) + "\"";
}

std::string DefaultShown(const SettingRow& row) {
    const std::string fallback = SettingFallbackText(row);
    return fallback.empty() ? "empty" : fallback;
}

// What the service makes of a key at its start: the file's allowed value,
// else (missing or refused) the default it completes the file with or reads.
SettingValue AtStart(const SettingRow& row, const std::string& file) {
    const SettingReading reading = InspectSetting(row, file);
    if (reading.present && reading.fault == SettingFault::kNone &&
        !(reading.written.empty() && row.type != SettingType::kString)) {
        return reading.value;
    }
    SettingValue value;
    CheckSettingValue(row, SettingFallbackText(row), &value);
    return value;
}

std::string KeyName(const SettingRow& row) {
    return std::string("[") + row.section + "] " + row.key;
}

void CheckLines(const std::string& file, std::vector<CheckFinding>& out) {
    bool readable = false;
    const std::vector<ProfileEntry> entries = OvProfileEntries(file, &readable);
    if (!readable) {
        out.push_back({file, 0, "", "cannot be read: the service would run on its defaults", true});
        return;
    }
    std::map<std::string, int> sections;  // first line of each section
    std::map<std::string, int> keys;      // first line of each section/key
    bool inRepeat = false;
    for (const ProfileEntry& e : entries) {
        const std::string section = Lower(e.section);
        if (e.key.empty()) {
            const auto [first, inserted] = sections.emplace(section, e.line);
            inRepeat = !inserted;
            if (inRepeat) {
                out.push_back({file, e.line, "[" + e.section + "]",
                               "the section is given again: only the one on line " +
                                   std::to_string(first->second) + " is read"});
            } else if (!SectionIsKnown(e.section)) {
                out.push_back(
                    {file, e.line, "[" + e.section + "]", "no program reads this section"});
            }
            continue;
        }
        if (e.section.empty()) {
            out.push_back(
                {file, e.line, e.key, "a key before the first section: no program reads it"});
            continue;
        }
        if (inRepeat || !SectionIsKnown(e.section)) {
            continue;  // said once, at its header
        }
        const std::string name = "[" + e.section + "] " + e.key;
        const SettingRow* row = FindSetting(e.section, e.key);
        if (row == nullptr) {
            const std::string near = NearestKey(e.section, e.key);
            out.push_back({file, e.line, name,
                           "no program reads this key" +
                               (near.empty() ? std::string() : ", did you mean " + near + "?")});
            continue;
        }
        const auto [first, inserted] = keys.emplace(section + "/" + Lower(e.key), e.line);
        if (!inserted) {
            out.push_back({file, e.line, name,
                           "the key is given again: only the one on line " +
                               std::to_string(first->second) + " is read"});
            continue;
        }
        const bool emptyIsMissing =
            row->type != SettingType::kString || row->form == SettingForm::kChoice;
        if (e.value.empty() && emptyIsMissing) {
            continue;
        }
        const SettingFault fault = CheckSettingValue(*row, e.value);
        if (fault != SettingFault::kNone) {
            out.push_back({file, e.line, name,
                           Shown(*row, e.value) + " " + SettingFaultText(fault) +
                               " (allowed: " + SettingAllowedText(*row) +
                               "); the service uses the default " + DefaultShown(*row),
                           true});
        }
    }
}

// Settings that are each allowed but together leave protection off.
void CheckMeaning(const std::string& file, std::vector<CheckFinding>& out) {
    auto number = [&](UINT item) { return AtStart(*FindSetting(item), file).number; };
    auto text = [&](UINT item) { return AtStart(*FindSetting(item), file).text; };
    auto lineOf = [&](UINT item) { return InspectSetting(*FindSetting(item), file).line; };
    if (number(kItemIsLowVolt) != 1) {
        out.push_back({file, lineOf(kItemIsLowVolt), KeyName(*FindSetting(kItemIsLowVolt)),
                       LowBatteryShutdownOffText()});
    }
    if (number(kItemLink) == 2 && text(kItemNetVer).empty()) {
        out.push_back({file, lineOf(kItemNetVer), KeyName(*FindSetting(kItemNetVer)),
                       "the link is a remote UPS (link=2) but no password is set: that UPS is "
                       "not monitored"});
    }
    if (number(kItemIsNetControl) == 1 && text(kItemLoadVer).empty()) {
        out.push_back({file, lineOf(kItemLoadVer), KeyName(*FindSetting(kItemLoadVer)),
                       "other computers may monitor this UPS (isnetcontrol=1) but no password "
                       "is set: the server stays off"});
    }
}

}  // namespace

const char* LowBatteryShutdownOffText() {
    return "low-battery shutdown is off (CRISIS islowvolt is not 1): a mains failure longer "
           "than the battery lasts ends in a dead computer";
}

std::vector<CheckFinding> CheckSettingsFile(const std::string& settingsFile) {
    std::vector<CheckFinding> findings;
    std::string why;
    const int fd = OpenTrustedFile(settingsFile, O_RDONLY, &why);
    if (fd < 0 && errno == ENOENT) {
        return findings;  // the service writes it with the defaults
    }
    if (fd < 0) {
        findings.push_back(
            {settingsFile, 0, "",
             "is not read: " + why + "; the service runs on the defaults and writes nothing there",
             true});
        return findings;
    }
    close(fd);
    CheckLines(settingsFile, findings);
    CheckMeaning(settingsFile, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
    return findings;
}

std::vector<CheckFinding> CheckDatabase(const std::string& settingsFile) {
    std::vector<CheckFinding> findings;
    const CDbSettings settings = CDbSettings::Read(settingsFile);
    std::string where;
    if (settings.backend == CDbSettings::Backend::kSqlite) {
        where = settings.FilePath(ProgramDirectory());
        struct stat st {};
        if (stat(where.c_str(), &st) != 0) {
            findings.push_back({where, 0, "",
                                "does not exist: events are not recorded and no event has its "
                                "name (awdbinit makes it)"});
            return findings;
        }
    } else {
        where = "database " + settings.name + " on " + settings.ServerAddress();
    }
    COvDB db;
    if (settings.Connect(db) == 0) {
        findings.push_back({where, 0, "",
                            "cannot be opened as the service opens it (the line above says "
                            "why): events are not recorded"});
        return findings;
    }
    std::vector<EventTypeName> named;
    if (!CEventTypeTable(db).Names(&named)) {
        findings.push_back({where, 0, "", "its event catalogue (T_Event_Type) cannot be read"});
        return findings;
    }
    for (const CrisisCondition& crisis : CrisisConditions()) {
        if (std::none_of(named.begin(), named.end(), [&](const EventTypeName& n) {
                return static_cast<UINT>(n.eventId) == crisis.event;
            })) {
            findings.push_back({where, 0, "",
                                "the event catalogue lacks event " + std::to_string(crisis.event) +
                                    ": its countdown would be named \"no Event\""});
        }
    }
    return findings;
}

std::string FindingLine(const CheckFinding& f) {
    std::string line = f.file;
    if (f.line > 0) {
        line += ":" + std::to_string(f.line);
    }
    line += ": ";
    if (!f.key.empty()) {
        line += f.key + ": ";
    }
    return line + f.text;
}

int RunConfigurationCheck(std::FILE* out, const std::string& settingsFile) {
    std::vector<CheckFinding> findings = CheckSettingsFile(settingsFile);
    const std::vector<CheckFinding> database = CheckDatabase(settingsFile);
    findings.insert(findings.end(), database.begin(), database.end());
    for (const CheckFinding& f : findings) {
        std::fprintf(out, "%s\n", FindingLine(f).c_str());
    }
    if (findings.empty()) {
        std::fprintf(out, "%s: no problems found\n", settingsFile.c_str());
    } else {
        std::fprintf(out, "%zu problem%s found\n", findings.size(),
                     findings.size() == 1 ? "" : "s");
    }
    std::fflush(out);
    return findings.empty() ? 0 : 1;
}
