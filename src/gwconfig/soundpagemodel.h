// CSoundPageModel: the "Sound" page without its widgets: whether warnings
// are played as sounds on this computer, how many times, and the file of
// each event. A row's file is changed in the Sound Resource dialog
// ("Modify" or a double click); "Delete" empties it, so the event plays
// nothing. There is one row per event, so there is nothing to add.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/eventfilelist.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CSoundPageModel : public CPageModel {
public:
    explicit CSoundPageModel(int upsType = 0);

    void Load(const CSettingsSnapshot& snapshot) override;
    // Sends the switch and the count, every row's file when one changed,
    // and the closing item.
    PageSave Save() override;

    bool Enabled() const { return m_enabled; }
    // Unchecking puts the count back to 1.
    void SetEnabled(bool on);
    std::string times;  // as typed

    CEventFileList& Files() { return m_files; }
    const CEventFileList& Files() const { return m_files; }

    // Enabling rules: the list, its buttons and the count follow the switch.
    bool ListEnabled() const { return m_enabled; }
    bool TestEnabled() const { return m_enabled; }

    // A test plays the selected row's file (or the first row's) this many
    // times; nullopt with the message when the count is not one.
    std::optional<int> TestTimes(std::string* message) const;

private:
    bool m_enabled = false;
    CEventFileList m_files;
};
