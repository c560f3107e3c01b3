// CSettingsSnapshot: the values a dialog takes from the channel when it
// opens (GetData), with the lookups the pages need. An absent item reads as
// the fallback the caller gives, so a page shows its defaults when the
// service is not running (an empty snapshot).
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"

class AW_EXPORT CSettingsSnapshot {
public:
    CSettingsSnapshot() = default;
    explicit CSettingsSnapshot(COvfDataGroup group) : m_group(std::move(group)) {}

    bool Empty() const { return m_group.GetSize() == 0; }
    bool Has(UINT id) const { return m_group.GetIndex(id) >= 0; }
    // Whether the item is present and holds text (not a number).
    bool HoldsText(UINT id) const;

    int Int(UINT id, int fallback = 0) const;
    float Float(UINT id, float fallback = 0) const;
    std::string Text(UINT id, const std::string& fallback = std::string()) const;
    // As Int and Text, falling back to the value the settings file is
    // created with (0 or empty for a key without one).
    int IntOrDefault(UINT id) const;
    std::string TextOrDefault(UINT id) const;

    const COvfDataGroup& Group() const { return m_group; }

private:
    COvfDataGroup m_group;
};
