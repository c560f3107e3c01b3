// Lookups in a snapshot of the channel's values.
#include "gwconfig/settingssnapshot.h"

#include <cstdlib>

#include "ovapi/settingstable.h"

namespace {

const char* WrittenDefault(UINT id) {
    const SettingRow* row = FindSetting(id);
    return row != nullptr && row->defaultText != nullptr ? row->defaultText : "";
}

}  // namespace

bool CSettingsSnapshot::HoldsText(UINT id) const {
    return Has(id) && m_group[id].GetKind() == COvfData::kString;
}

int CSettingsSnapshot::Int(UINT id, int fallback) const {
    return Has(id) ? m_group[id].Get_int() : fallback;
}

float CSettingsSnapshot::Float(UINT id, float fallback) const {
    return Has(id) ? m_group[id].Get_float() : fallback;
}

std::string CSettingsSnapshot::Text(UINT id, const std::string& fallback) const {
    return Has(id) ? std::string(m_group[id].Get_string()) : fallback;
}

int CSettingsSnapshot::IntOrDefault(UINT id) const {
    return Int(id, std::atoi(WrittenDefault(id)));
}

std::string CSettingsSnapshot::TextOrDefault(UINT id) const {
    return Text(id, WrittenDefault(id));
}
