// CTelephonePageModel: the "Telephone voice" page without its widgets:
// whether warnings are phoned as voice calls, through which voice modem,
// and the voice file of each event.
//
// The modem is stored as its position in the modem enumeration (WARNING
// telline), which the voice announcer repeats to find the port; -1 is
// none. The enumeration probes the serial ports, so the view makes it when
// the page is first shown and hands the modems in with SetModems. Saving
// sends only what changed.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwconfig/eventfilelist.h"
#include "gwconfig/pagemodel.h"

struct AW_EXPORT VoiceModem {
    std::string name;
    int port = 0;  // COM port number
    bool operator==(const VoiceModem&) const = default;
};

class AW_EXPORT CTelephonePageModel : public CPageModel {
public:
    explicit CTelephonePageModel(int upsType = 0);

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    bool enabled = false;

    // The modems found, in enumeration order; each is written to the watch
    // log ("GwConfig.dll", level 100). The stored position is selected.
    void SetModems(std::vector<VoiceModem> modems);
    const std::vector<VoiceModem>& Modems() const { return m_modems; }
    bool ModemsKnown() const { return m_modemsKnown; }
    int Selected() const { return m_selected; }  // -1: none
    void Select(int index);

    CEventFileList& Files() { return m_files; }
    const CEventFileList& Files() const { return m_files; }

    bool ListEnabled() const { return enabled; }

private:
    void SelectStored();

    CEventFileList m_files;
    std::vector<VoiceModem> m_modems;
    bool m_modemsKnown = false;
    int m_selected = -1;
    bool m_selectionChanged = false;
    bool m_snapEnabled = false;
    int m_snapLine = -1;
};
