// The sound resource dialog's rules.
#include "gwconfig/soundresourcemodel.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"

namespace {

std::string Folder(SettingKey key) {
    const SettingRow* row = FindSetting(key);
    std::string name = ReadSetting(*row, SettingsFilePath()).text;
    if (name.empty()) {
        name = row->readDefault != nullptr ? row->readDefault : "";
    }
    return ProgramDirectory() + name + "/";
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name the service reads back (at most its row's bytes), without a
// folder or anything that is not text.
std::size_t NameBytes() {
    return static_cast<std::size_t>(FindSetting(kItemSoundFileVolt)->maxLength);
}

bool IsBareName(const std::string& name) {
    if (name.empty() || name.size() > NameBytes() || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SoundFolder() {
    return Folder(SettingKey::kSoundPath);
}

std::string VoiceFolder() {
    return Folder(SettingKey::kVoicePath);
}

bool IsPlayableSound(const std::string& path) {
    if (!IsRegularFile(path)) {
        return false;
    }
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
        return false;
    }
    const bool playable = info.channels > 0 && info.samplerate > 0 && info.frames > 0;
    sf_close(sound);
    return playable;
}

bool CSoundResourceModel::TakeBrowsed(const std::string& path, std::string* message) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path chosen = fs::weakly_canonical(path, error);
    const fs::path folder = fs::weakly_canonical(m_folder, error);
    if (chosen.parent_path() != folder) {
        *message = FormatConfigText(kStrSoundOutsideFolder, m_folder.c_str());
        return false;
    }
    const std::string name = fs::path(path).filename().string();
    if (!IsBareName(name)) {
        *message = FormatConfigText(kStrSoundNameInvalid, static_cast<int>(NameBytes()));
        return false;
    }
    if (!IsPlayableSound(m_folder + name)) {
        *message = FormatConfigText(kStrNotASound, name.c_str());
        return false;
    }
    file = name;
    return true;
}

bool CSoundResourceModel::Accept(std::string* message) const {
    if (file.empty()) {
        return true;
    }
    if (!IsBareName(file)) {
        *message = FormatConfigText(kStrSoundNameInvalid, static_cast<int>(NameBytes()));
        return false;
    }
    if (!IsRegularFile(m_folder + file)) {
        *message = FormatConfigText(kStrSoundMissing, file.c_str(), m_folder.c_str());
        return false;
    }
    if (!IsPlayableSound(m_folder + file)) {
        *message = FormatConfigText(kStrNotASound, file.c_str());
        return false;
    }
    return true;
}
