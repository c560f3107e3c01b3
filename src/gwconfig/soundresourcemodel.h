// CSoundResourceModel: the "Sound Resource" dialog without its widgets: the
// event (shown, not edited) and the file the service plays for it. The
// service looks the file up by its name in its sound folder (or voice
// folder for the telephone), so the field holds a bare name; a file chosen
// with "Browse" must lie in that folder and be a sound that can be played.
// An empty name means the event plays nothing.
#pragma once

#include <string>

#include "contracts/export.h"

// The folders the service plays from: the program directory, CONFIG
// soundpath or voicepath of the settings file, and a '/'.
AW_EXPORT std::string SoundFolder();
AW_EXPORT std::string VoiceFolder();

// Whether libsndfile reads path as a sound of at least one channel.
AW_EXPORT bool IsPlayableSound(const std::string& path);

class AW_EXPORT CSoundResourceModel {
public:
    // folder ends with '/'.
    CSoundResourceModel(std::string folder, std::string info, std::string file)
        : info(std::move(info)), file(std::move(file)), m_folder(std::move(folder)) {}

    std::string info;  // "Warn Information:"
    std::string file;  // "Resource File:"

    const std::string& Folder() const { return m_folder; }

    // Takes a file chosen in the file dialog: its name goes into the field
    // when it lies in the folder and is a sound; false with the message
    // otherwise (the field stays as it was).
    bool TakeBrowsed(const std::string& path, std::string* message);
    // OK: an empty name, or the name of a sound in the folder.
    bool Accept(std::string* message) const;

private:
    std::string m_folder;
};
