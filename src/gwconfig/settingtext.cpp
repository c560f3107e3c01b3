// Texts stored through the service.
#include "gwconfig/settingtext.h"

#include "gwconfig/pagemodel.h"
#include "ovapi/settingstable.h"

bool CheckSettingText(UINT item, const std::string& text, UINT fieldNameId, std::string* message) {
    const SettingRow* row = FindSetting(item);
    const int most = row != nullptr && row->maxLength > 0 ? row->maxLength : 255;
    return CheckStoredText(text, most, fieldNameId, message);
}
