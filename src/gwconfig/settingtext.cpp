// Texts stored through the service.
#include "gwconfig/settingtext.h"

#include <climits>

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/pagemodel.h"
#include "ovapi/settingrange.h"
#include "ovapi/settingstable.h"

bool CheckSettingText(UINT item, const std::string& text, UINT fieldNameId, std::string* message) {
    const SettingRow* row = FindSetting(item);
    const int most = row != nullptr && row->maxLength > 0 ? row->maxLength : 255;
    return CheckStoredText(text, most, fieldNameId, message);
}

bool CheckSettingForm(UINT item, const std::string& text, UINT fieldNameId, std::string* message) {
    if (!CheckSettingText(item, text, fieldNameId, message)) {
        return false;
    }
    const SettingRow* row = FindSetting(item);
    if (row == nullptr || CheckSettingValue(*row, text) != SettingFault::kWrongForm) {
        return true;
    }
    if (message != nullptr) {
        *message =
            FormatConfigText(row->form == SettingForm::kPath ? kStrPathNotAbsolute : kStrTextBlank,
                             TranslatedConfigText(fieldNameId));
    }
    return false;
}

SettingLimits SettingLimitsOf(UINT item) {
    const SettingRow* row = FindSetting(item);
    if (row == nullptr || row->range == nullptr || row->type == SettingType::kString) {
        return {INT_MIN, INT_MAX};
    }
    const settingrange::Span bounds = settingrange::RangeBounds(row->range);
    return {static_cast<int>(bounds.low), static_cast<int>(bounds.high)};
}
