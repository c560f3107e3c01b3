// Reading the ABOUT section.
#include "ovgui/aboutinfo.h"

#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovshell/ovfileversion.h"

namespace {

std::string Key(SettingKey key, const std::string& file) {
    const SettingRow* row = FindSetting(key);
    if (row == nullptr) {
        return std::string();
    }
    char value[256] = {};
    OvGetProfileString(row->section, row->key, "", value, sizeof value, file.c_str());
    return value;
}

}  // namespace

AboutInfo AboutInfo::Read(const std::string& settingsFile) {
    AboutInfo info;
    info.version = Key(SettingKey::kVersion, settingsFile);
    info.companyName = Key(SettingKey::kCompanyName, settingsFile);
    info.companyEmail = Key(SettingKey::kCompanyEmail, settingsFile);
    info.email = Key(SettingKey::kEmail, settingsFile);
    info.companyService = Key(SettingKey::kCompanyService, settingsFile);
    info.copyright = Key(SettingKey::kCopyright, settingsFile);
    info.technic = Key(SettingKey::kTechnic, settingsFile);
    COvFileVersion version;
    if (version.Open(nullptr) != 0) {
        info.programVersion = version.GetProductVersion();
    }
    return info;
}
