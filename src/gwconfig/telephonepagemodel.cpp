// The telephone page's rules.
#include "gwconfig/telephonepagemodel.h"

#include "contracts/items.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwConfig.dll";

}  // namespace

CTelephonePageModel::CTelephonePageModel(int upsType)
    : m_files(upsType, CEventFileList::Kind::kVoice) {
    Load(CSettingsSnapshot());
}

void CTelephonePageModel::Load(const CSettingsSnapshot& s) {
    m_snapEnabled = s.IntOrDefault(kItemIsTel) != 0;
    m_snapLine = s.IntOrDefault(kItemTelLine);
    enabled = m_snapEnabled;
    m_files.Load(s);
    m_selectionChanged = false;
    SelectStored();
}

void CTelephonePageModel::SelectStored() {
    if (!m_selectionChanged) {
        m_selected =
            m_snapLine >= 0 && m_snapLine < static_cast<int>(m_modems.size()) ? m_snapLine : -1;
    }
}

void CTelephonePageModel::SetModems(std::vector<VoiceModem> modems) {
    m_modems = std::move(modems);
    for (const VoiceModem& modem : m_modems) {
        WatchLine(kModule, kWatchDetail, "\nm_cltModem MODEM:%s;Port COM%d\n", modem.name.c_str(),
                  modem.port);
    }
    m_modemsKnown = true;
    SelectStored();
}

void CTelephonePageModel::Select(int index) {
    if (index >= -1 && index < static_cast<int>(m_modems.size()) && index != m_selected) {
        m_selected = index;
        m_selectionChanged = true;
    }
}

PageSave CTelephonePageModel::Save() {
    COvfDataGroup group;
    if (enabled != m_snapEnabled) {
        group.Add(static_cast<short>(enabled), kItemIsTel);
    }
    if (m_selectionChanged && m_selected != m_snapLine) {
        group.Add(m_selected, kItemTelLine);
    }
    if (m_files.Changed()) {
        m_files.AddFiles(group);
    }
    PageSave save;
    if (group.GetSize() > 0) {
        group.Add(1, kItemCmdVoiceSettings);
        save.groups.push_back(group);
    }
    return save;
}
