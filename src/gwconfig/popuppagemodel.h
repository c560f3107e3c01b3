// CPopupPageModel: the "Pop-up" page without its widgets: whether warnings
// are shown in a window on the desktop.
#pragma once

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CPopupPageModel : public CPageModel {
public:
    CPopupPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    // Always sends the switch with the closing item.
    PageSave Save() override;

    bool enabled = false;
};
