// CHistoryPageModel: the "History data setting of saving" page without its
// widgets: whether the service stores a history sample, every how many
// minutes (the service's recorder counts the interval in minutes), and for
// how many days the samples are kept (0: for ever), so that the history
// window's longest span can hold what it shows.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CHistoryPageModel : public CPageModel {
public:
    // One minute to ten hours.
    static constexpr int kLowest = 1;
    static constexpr int kHighest = 600;
    static constexpr int kUncheckedInterval = 10;
    // Days kept: 0 (for ever) to a hundred years; 7 when the service has
    // none.
    static constexpr int kKeepLowest = 0;
    static constexpr int kKeepHighest = 36500;
    static constexpr int kKeepDefault = 7;

    CHistoryPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    bool Record() const { return m_record; }
    // Unchecking puts the interval to 10 minutes.
    void SetRecord(bool on);
    bool IntervalEnabled() const { return m_record; }
    std::string interval;  // minutes, as typed
    std::string keepDays;  // days, as typed

private:
    bool m_record = false;
};
