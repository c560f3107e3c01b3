// CPolarityPageModel: the "UPS signal polarity" page without its widgets:
// for a UPS that reports through contact signals, which level of each line
// means the condition. Each list offers "Anode" (0) and "Cathode" (1).
#pragma once

#include <array>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CPolarityPageModel : public CPageModel {
public:
    struct Line {
        UINT item;
        const char* label;
        int selected = -1;  // 0 anode, 1 cathode, -1 neither
        int snap = -1;
    };

    CPolarityPageModel();

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    // AC failure, battery voltage low, shutdown UPS.
    std::array<Line, 3>& Lines() { return m_lines; }
    const std::array<Line, 3>& Lines() const { return m_lines; }

    // The lists take input only for a local UPS: a remote UPS's lines are
    // the other computer's.
    static bool Enabled(bool remoteChosen) { return !remoteChosen; }

private:
    std::array<Line, 3> m_lines;
};
