// Fuzz target of the settings values' checks: any text, against every row of
// the settings table, is refused or taken without a crash, and a value that
// is taken is taken again as the reader gives it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ovapi/settingstable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const SettingRow& row : SettingsTable()) {
        SettingValue value;
        if (CheckSettingValue(row, text, &value) != SettingFault::kNone) {
            continue;
        }
        std::string again;
        switch (row.type) {
            case SettingType::kInt:
            case SettingType::kUInt:
                again = std::to_string(value.number);
                break;
            case SettingType::kFloat:
                continue;  // a float's text need not come back digit for digit
            case SettingType::kString:
                again = value.text;
                if (again != text) {
                    __builtin_trap();  // a string is taken whole or not at all
                }
                break;
        }
        SettingValue second;
        if (CheckSettingValue(row, again, &second) != SettingFault::kNone ||
            second.number != value.number || second.text != value.text) {
            __builtin_trap();
        }
    }
    return 0;
}
