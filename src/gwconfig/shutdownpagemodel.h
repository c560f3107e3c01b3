// CShutdownPageModel: the "Shutdown setting" page without its widgets:
// whether open files are saved before the shutdown, whether and after how
// many seconds the UPS turns itself off, whether the saved files are shown
// at the next start, and a command run before the shutdown.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CShutdownPageModel : public CPageModel {
public:
    // What is sent (the delay edit accepts what the settings table allows):
    // the UPS needs at least 30 s to see the computer off and should not
    // wait beyond 90.
    static constexpr int kSentLowest = 30;
    static constexpr int kSentHighest = 90;

    CShutdownPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    bool saveFiles = false;  // "Autosave Application files"
    bool showSaved = false;  // "Display saved file when start operating system"
    std::string delay;       // seconds, as typed
    std::string program;     // command line run before the shutdown

    bool TurnOffUps() const { return m_turnOff; }
    // Unchecking puts the delay back to 1.
    void SetTurnOffUps(bool on);
    bool DelayEnabled() const { return m_turnOff; }

private:
    bool m_turnOff = false;
    // As the snapshot had them.
    bool m_snapSaveFiles = false;
    bool m_snapTurnOff = false;
    int m_snapDelay = 0;
    bool m_snapShowSaved = false;
    std::string m_snapProgram;
};
