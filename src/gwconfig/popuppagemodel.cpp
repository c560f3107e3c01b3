// The pop-up page's rules.
#include "gwconfig/popuppagemodel.h"

#include "contracts/items.h"

void CPopupPageModel::Load(const CSettingsSnapshot& s) {
    enabled = s.IntOrDefault(kItemIsWindow) != 0;
}

PageSave CPopupPageModel::Save() {
    COvfDataGroup group;
    group.Add(static_cast<short>(enabled), kItemIsWindow);
    group.Add(1, kItemCmdPopupSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
