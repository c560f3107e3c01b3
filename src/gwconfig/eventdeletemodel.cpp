// The delete dialog's rules.
#include "gwconfig/eventdeletemodel.h"

#include <cstdio>

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/pagemodel.h"

namespace {

constexpr std::time_t kDay = 86400;

std::string DayText(const EventDay& d, const char* time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %s", d.year, d.month, d.day, time);
    return text;
}

}  // namespace

CEventDeleteModel::CEventDeleteModel(Clock clock) : m_clock(std::move(clock)) {
    const std::time_t now = Now();
    from = EventDay::Local(now - CEventLogModel::kDefaultSpan);
    to = EventDay::Local(now);
}

std::time_t CEventDeleteModel::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

CEventDeleteModel::Step CEventDeleteModel::Execute(std::string* message) {
    if (mode == Mode::kBefore) {
        std::optional<int> n = ParseIntegerField(days, 1, kDaysCheckHighest, message);
        if (!n) {
            return Step::kRefused;
        }
        if (*n > kDaysHighest) {
            days = "1";
            m_days = 1;
            *message = FormatConfigText(kStrDeleteDaysReset, *n, kDaysHighest);
            return Step::kReset;
        }
        m_days = *n;
    }
    if (mode == Mode::kRange && to < from) {
        *message = TranslatedConfigText(kStrDateOrder);
        return Step::kRefused;
    }
    return Step::kConfirm;
}

std::string CEventDeleteModel::Statement() const {
    switch (mode) {
        case Mode::kRange:
            return "DELETE FROM T_Event WHERE e_date>=#" + DayText(from, "00:00:00") +
                   "# and e_date<=#" + DayText(to, "23:59:59") + "#";
        case Mode::kBefore: {
            // The current day and as many before it as asked stay.
            const EventDay cutoff = EventDay::Local(Now() - (m_days + 1) * kDay);
            return "DELETE FROM T_Event WHERE e_date<=#" + DayText(cutoff, "23:59:59") + "# ";
        }
        case Mode::kAll:
            break;
    }
    return "DELETE * FROM T_Event";
}
