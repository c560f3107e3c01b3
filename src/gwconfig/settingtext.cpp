// Texts stored through the service.
#include "gwconfig/settingtext.h"

#include <climits>

#include "gwconfig/pagemodel.h"
#include "ovapi/settingrange.h"
#include "ovapi/settingstable.h"

bool CheckSettingText(UINT item, const std::string& text, UINT fieldNameId, std::string* message) {
    const SettingRow* row = FindSetting(item);
    const int most = row != nullptr && row->maxLength > 0 ? row->maxLength : 255;
    return CheckStoredText(text, most, fieldNameId, message);
}

SettingLimits SettingLimitsOf(UINT item) {
    const SettingRow* row = FindSetting(item);
    if (row == nullptr || row->range == nullptr || row->type == SettingType::kString) {
        return {INT_MIN, INT_MAX};
    }
    const settingrange::Span bounds = settingrange::RangeBounds(row->range);
    return {static_cast<int>(bounds.low), static_cast<int>(bounds.high)};
}
