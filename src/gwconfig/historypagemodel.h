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
    // The interval (minutes) and the days kept (0: for ever) are what the
    // settings table allows; unchecking puts this interval back.
    static constexpr int kUncheckedInterval = 10;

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
