// CEventDeleteModel: the "Delete Record" dialog without its widgets: delete
// the events of a range of days, those before the last N days, or all of
// them. "Execute" checks the values, asks for confirmation, and hands out
// the statement that the viewer runs.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "contracts/export.h"
#include "gwconfig/eventlogmodel.h"

class AW_EXPORT CEventDeleteModel {
public:
    using Clock = std::function<std::time_t()>;
    enum class Mode { kRange = 1, kBefore = 2, kAll = 3 };
    // What "Execute" leads to.
    enum class Step {
        kRefused,  // a value is wrong: the message, the dialog stays open
        kReset,    // more days than can be kept apart: put back to 1, the dialog stays open
        kConfirm,  // ask "Are you sure delete?", then Statement()
    };

    static constexpr int kDaysCheckHighest = 10000;
    static constexpr int kDaysHighest = 1000;

    explicit CEventDeleteModel(Clock clock = {});

    Mode mode = Mode::kRange;
    EventDay from;
    EventDay to;
    std::string days = "1";  // as typed

    bool DatesEnabled() const { return mode == Mode::kRange; }
    bool DaysEnabled() const { return mode == Mode::kBefore; }

    Step Execute(std::string* message);
    // The statement of the mode, after Execute said kConfirm.
    std::string Statement() const;

private:
    std::time_t Now() const;

    Clock m_clock;
    int m_days = 1;
};
