// The delete dialog's rules.
#include "gwconfig/eventdeletemodel.h"

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/pagemodel.h"

namespace {

constexpr std::time_t kDay = 86400;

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
            return CEventTable::DeleteDaysStatement(from, to);
        case Mode::kBefore:
            // The current day and as many before it as asked stay.
            return CEventTable::DeleteUpToStatement(EventDay::Local(Now() - (m_days + 1) * kDay));
        case Mode::kAll:
            break;
    }
    return CEventTable::DeleteAllStatement();
}
