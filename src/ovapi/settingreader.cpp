// Reading one key of the settings table from the file: the value checked
// against its row, a faulty one replaced by the row's default and said once.
#include <sys/stat.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "ovapi/loggedvalue.h"
#include "ovapi/numbertext.h"
#include "ovapi/profile.h"
#include "ovapi/settingrange.h"
#include "ovapi/settingstable.h"
#include "ovapi/settingtexts.h"
#include "ovapi/text.h"
#include "ovapi/trustedfile.h"
#include "ovapi/watch.h"

namespace {

using settingrange::ForEachSpan;
using settingrange::Span;

// A number's text without the comment an admin may put after it
// ("2 ; minutes"): a number cannot hold a ";" or "#", so nothing is lost.
std::string_view NumberPart(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((text[i] == ';' || text[i] == '#') &&
            ovtext::IsBlank(text[i - 1], ovtext::kLineBlanks)) {
            text = text.substr(0, i);
            break;
        }
    }
    while (!text.empty() && ovtext::IsBlank(text.back(), ovtext::kLineBlanks)) {
        text.remove_suffix(1);
    }
    return text;
}

SettingFault CheckInteger(const SettingRow& row, std::string_view text, SettingValue* value) {
    std::size_t pos = 0;
    long long n = 0;
    const std::size_t signs = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digitsOnly = text.size() > signs;
    for (std::size_t i = signs; i < text.size(); ++i) {
        digitsOnly = digitsOnly && settingrange::IsDigit(text[i]);
    }
    if (!digitsOnly) {
        return SettingFault::kNotANumber;
    }
    if (!settingrange::ReadInteger(text, pos, n) || row.range == nullptr ||
        !settingrange::RangeHolds(row.range, n)) {
        return SettingFault::kOutOfRange;  // digits, but too many for any range
    }
    value->number = static_cast<int>(n);
    return SettingFault::kNone;
}

SettingFault CheckFloat(const SettingRow& row, std::string_view text, SettingValue* value) {
    // Decimal only: strtod's hexadecimal, "inf" and "nan" are no settings.
    bool decimal = !text.empty();
    for (char c : text) {
        decimal = decimal && (settingrange::IsDigit(c) || c == '.' || c == '-' || c == '+' ||
                              c == 'e' || c == 'E');
    }
    const std::string copy(text);
    const char* end = nullptr;
    const double v = CTextToDouble(copy.c_str(), &end);
    if (!decimal || end != copy.c_str() + copy.size()) {
        return SettingFault::kNotANumber;
    }
    bool holds = false;
    ForEachSpan(row.range != nullptr ? row.range : "", [&](const Span& span) {
        holds =
            holds || (v >= static_cast<double>(span.low) && v <= static_cast<double>(span.high));
    });
    if (!std::isfinite(v) || !holds) {
        return SettingFault::kOutOfRange;
    }
    value->real = static_cast<float>(v);
    return SettingFault::kNone;
}

// What a row reads as when its key is missing.
SettingValue MissingValue(const SettingRow& row) {
    SettingValue value;
    value.type = row.type;
    if (row.readDefault != nullptr) {
        CheckSettingValue(row, row.readDefault, &value);
    }
    return value;
}

// What a faulty value is replaced by; the build checks that the row allows it.
SettingValue FallbackValue(const SettingRow& row) {
    SettingValue value;
    value.type = row.type;
    CheckSettingValue(row, settingrange::FallbackText(row), &value);
    return value;
}

// Each fault is said once per process: readers such as the port list read
// a key many times a second.
bool FirstTimeSaid(const std::string& file, const SettingRow& row, const std::string& key,
                   const std::string& written) {
    static std::mutex lock;
    static std::set<std::tuple<std::string, std::string, std::string, std::string>> said;
    std::lock_guard<std::mutex> guard(lock);
    return said.emplace(file, row.section, key, written).second;
}

// Why the settings file is not read at all (empty when it is, or when it
// does not exist): a file that a stranger may have planted is not the
// admin's, so it reads as missing, and says so once.
std::string FileRefusal(const std::string& file) {
    std::string why;
    const std::string target = ResolveTrustedLinks(file, &why);
    struct stat st {};
    if (!target.empty() && (lstat(target.c_str(), &st) != 0 || IsTrustedSharedFile(st, &why))) {
        return {};
    }
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> guard(lock);
    if (said.insert(file + "\n" + why).second) {
        WatchLine("OvAPI.dll", kWatchError,
                  "settings file %s is not read: %s; every key reads as missing",
                  LoggedValue(file).c_str(), LoggedValue(why).c_str());
    }
    return why;
}

}  // namespace

SettingFault CheckSettingValue(const SettingRow& row, std::string_view text, SettingValue* value) {
    SettingValue scratch;
    SettingValue* out = value != nullptr ? value : &scratch;
    out->type = row.type;
    switch (row.type) {
        case SettingType::kInt:
        case SettingType::kUInt:
            return CheckInteger(row, NumberPart(text), out);
        case SettingType::kFloat:
            return CheckFloat(row, NumberPart(text), out);
        case SettingType::kString:
            if (text.size() > static_cast<std::size_t>(row.maxLength)) {
                return SettingFault::kTooLong;
            }
            if (!settingrange::FormHolds(row.form, row.range != nullptr ? row.range : "", text)) {
                return SettingFault::kWrongForm;
            }
            out->text = std::string(text);
            return SettingFault::kNone;
    }
    return SettingFault::kNotANumber;
}

SettingReading InspectSetting(const SettingRow& row, const std::string& file,
                              std::string_view key) {
    SettingReading reading;
    reading.value = MissingValue(row);
    const std::string name(key.empty() ? std::string_view(row.key) : key);
    if (!FileRefusal(file).empty() ||
        !OvProfileFind(row.section, name, file, &reading.written, &reading.line)) {
        return reading;
    }
    reading.present = true;
    const bool emptyIsMissing =
        row.type != SettingType::kString || row.form == SettingForm::kChoice;
    if (reading.written.empty() && emptyIsMissing) {
        return reading;
    }
    SettingValue value;
    reading.fault = CheckSettingValue(row, reading.written, &value);
    reading.value = reading.fault == SettingFault::kNone ? value : FallbackValue(row);
    return reading;
}

SettingValue ReadSetting(const SettingRow& row, const std::string& file, std::string_view key) {
    SettingReading reading = InspectSetting(row, file, key);
    if (reading.fault != SettingFault::kNone) {
        const std::string name(key.empty() ? std::string_view(row.key) : key);
        if (FirstTimeSaid(file, row, name, reading.written)) {
            WatchLine(
                "OvAPI.dll", kWatchError,
                "settings file %s line %d: [%s] %s=%s %s (allowed: %s); the default %s is used "
                "instead",
                LoggedValue(file).c_str(), reading.line, row.section, name.c_str(),
                (row.flags & kSettingSecret) != 0 ? "(not shown)"
                                                  : LoggedValue(reading.written).c_str(),
                SettingFaultText(reading.fault), SettingAllowedText(row).c_str(),
                LoggedValue(SettingFallbackText(row).empty() ? "(empty)" : SettingFallbackText(row))
                    .c_str());
        }
    }
    return std::move(reading.value);
}
