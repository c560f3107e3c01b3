// The settings table in words.
#include "ovapi/settingtexts.h"

#include "ovapi/settingrange.h"

const char* SettingTypeName(const SettingRow& row) {
    switch (row.type) {
        case SettingType::kInt:
        case SettingType::kUInt:
            return "integer";
        case SettingType::kFloat:
            return "decimal number";
        case SettingType::kString:
            return "string";
    }
    return "";
}

const char* SettingUnitName(SettingUnit unit) {
    switch (unit) {
        case SettingUnit::kNone:
            return "";
        case SettingUnit::kSeconds:
            return "seconds";
        case SettingUnit::kMinutes:
            return "minutes";
        case SettingUnit::kDays:
            return "days";
        case SettingUnit::kPercent:
            return "percent";
        case SettingUnit::kVolts:
            return "volts";
        case SettingUnit::kBitsPerSecond:
            return "bit/s";
    }
    return "";
}

namespace {

std::string FormText(const SettingRow& row) {
    switch (row.form) {
        case SettingForm::kText:
            return "";
        case SettingForm::kWord:
            return "without blanks";
        case SettingForm::kName:
            return "letters, digits, \"_\", \"-\" and \".\" only";
        case SettingForm::kFileName:
            return "a file name without a folder";
        case SettingForm::kPath:
            return "an absolute path";
        case SettingForm::kChoice: {
            std::string words;
            for (char c : std::string_view(row.range != nullptr ? row.range : "")) {
                words += c == '|' ? std::string(", ") : std::string(1, c);
            }
            return "one of " + words;
        }
    }
    return "";
}

}  // namespace

std::string SettingAllowedText(const SettingRow& row) {
    if (row.type == SettingType::kString) {
        std::string text = "at most " + std::to_string(row.maxLength) + " bytes";
        const std::string form = FormText(row);
        return form.empty() ? text : text + ", " + form;
    }
    std::string text;
    const settingrange::Span bounds =
        settingrange::RangeBounds(row.range != nullptr ? row.range : "");
    if (row.range != nullptr && bounds.high == bounds.low + 1 &&
        std::string_view(row.range).find(',') == std::string_view::npos) {
        text = std::to_string(bounds.low) + " or " + std::to_string(bounds.high);
    } else {
        settingrange::ForEachSpan(row.range != nullptr ? row.range : "",
                                  [&](const settingrange::Span& span) {
                                      if (!text.empty()) {
                                          text += ", ";
                                      }
                                      text += std::to_string(span.low);
                                      if (span.high != span.low) {
                                          text += " to " + std::to_string(span.high);
                                      }
                                  });
    }
    const std::string unit = SettingUnitName(row.unit);
    return unit.empty() ? text : text + " " + unit;
}

std::string SettingFallbackText(const SettingRow& row) {
    return std::string(settingrange::FallbackText(row));
}

const char* SettingFaultText(SettingFault fault) {
    switch (fault) {
        case SettingFault::kNone:
            return "is allowed";
        case SettingFault::kNotANumber:
            return "is not a number";
        case SettingFault::kOutOfRange:
            return "is out of range";
        case SettingFault::kTooLong:
            return "is too long";
        case SettingFault::kWrongForm:
            return "is not of the form allowed";
    }
    return "";
}
