// The [DATABASE] section, read through its rows of the settings table.
#include "ovdb/dbsettings.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovdb/ovdb.h"

namespace {

constexpr const char* kModule = "OvDB.dll";

std::string Text(SettingKey key, const std::string& file) {
    return ReadSetting(*FindSetting(key), file).text;
}

}  // namespace

CDbSettings CDbSettings::Read(const std::string& iniFile) {
    CDbSettings s;
    // The table allows sqlite, mysql and mariadb only; anything else was
    // said in the watch log and reads as sqlite.
    const std::string backend = Text(SettingKey::kDbBackend, iniFile);
    if (strcasecmp(backend.c_str(), "mysql") == 0 || strcasecmp(backend.c_str(), "mariadb") == 0) {
        s.backend = Backend::kMySql;
    }
    s.name = Text(SettingKey::kDbName, iniFile);
    s.host = Text(SettingKey::kDbHost, iniFile);
    s.port = ReadSetting(*FindSetting(SettingKey::kDbPort), iniFile).number;
    s.user = Text(SettingKey::kDbUser, iniFile);
    s.password = Text(SettingKey::kDbPassword, iniFile);
    s.wal = strcasecmp(Text(SettingKey::kDbJournal, iniFile).c_str(), "wal") == 0;
    return s;
}

std::string CDbSettings::FilePath(const std::string& programDirectory) const {
    std::string file = name.empty() ? std::string(kDatabaseFileName) : name;
    return file[0] == '/' ? file : programDirectory + file;
}

std::string CDbSettings::ConnectionString(const std::string& programDirectory) const {
    std::string file = name.empty() ? std::string(kDatabaseFileName) : name;
    std::string directory = file[0] == '/' ? std::string() : programDirectory;
    int size = std::snprintf(nullptr, 0, kJetConnectionFormat, directory.c_str(), file.c_str());
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, kJetConnectionFormat, directory.c_str(),
                  file.c_str());
    if (wal) {
        text += ";Journal Mode=WAL";
    }
    return text;
}

std::string CDbSettings::ServerAddress() const {
    if (port <= 0 || host.empty() || host[0] == '/') {
        return host;
    }
    return host + ":" + std::to_string(port);
}

int CDbSettings::Connect(COvDB& db) const {
    if (backend == Backend::kMySql) {
        std::string address = ServerAddress();
        WatchLine(kModule, kWatchProgress, "database: MySQL %s on %s as %s", name.c_str(),
                  address.c_str(), user.c_str());
        return db.Connect(name.c_str(), address.c_str(), user.c_str(), password.c_str());
    }
    std::string connection = ConnectionString(ProgramDirectory());
    WatchLine(kModule, kWatchProgress, "database: %s", connection.c_str());
    return db.Connect(connection.c_str());
}

int ConnectConfigured(COvDB& db) {
    return CDbSettings::Read(SettingsFilePath()).Connect(db);
}
