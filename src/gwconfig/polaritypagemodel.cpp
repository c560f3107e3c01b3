// The polarity page's rules.
#include "gwconfig/polaritypagemodel.h"

#include "contracts/items.h"

CPolarityPageModel::CPolarityPageModel()
    : m_lines{{{kItemVolPolarity, "AC failure:"},
               {kItemBatPolarity, "Battery voltage low:"},
               {kItemPowerPolarity, "Shutdown UPS:"}}} {
    Load(CSettingsSnapshot());
}

void CPolarityPageModel::Load(const CSettingsSnapshot& s) {
    for (Line& line : m_lines) {
        int value = s.IntOrDefault(line.item);
        // A value that is neither level selects nothing and is not sent back.
        line.snap = value == 0 || value == 1 ? value : -1;
        line.selected = line.snap;
    }
}

PageSave CPolarityPageModel::Save() {
    COvfDataGroup group;
    for (const Line& line : m_lines) {
        if (line.selected >= 0 && line.selected != line.snap) {
            group.Add(static_cast<short>(line.selected), line.item);
        }
    }
    PageSave save;
    if (group.GetSize() > 0) {
        group.Add(1, kItemCmdSignalSettings);
        save.groups.push_back(group);
    }
    return save;
}
