// The page model base and the validation the pages share.
#include "gwconfig/pagemodel.h"

#include <cctype>
#include <climits>

#include "gwconfig/gwconfigstrings.h"

std::optional<std::string> SendPage(const PageSave& save,
                                    const std::function<bool(const COvfDataGroup&)>& send) {
    if (!save.accepted) {
        return save.refusal;
    }
    for (const COvfDataGroup& group : save.groups) {
        if (!send(group)) {
            return TranslatedConfigText(kStrSettingsNotSent);
        }
    }
    return std::nullopt;
}

CPageModel::~CPageModel() = default;

std::optional<int> ParseIntegerField(const std::string& text, int lowest, int highest,
                                     std::string* message) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Anything longer than an int is out of every range here.
        if (value < LLONG_MAX / 10) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
        ++digits;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (digits == 0 || i != text.size() || value < lowest || value > highest) {
        if (message != nullptr) {
            *message = FormatConfigText(kStrIntegerRange, lowest, highest);
        }
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool CheckStoredText(const std::string& text, int maxBytes, UINT fieldNameId,
                     std::string* message) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        if (message != nullptr) {
            *message = FormatConfigText(kStrTextLineBreak, TranslatedConfigText(fieldNameId));
        }
        return false;
    }
    if (static_cast<int>(text.size()) > maxBytes) {
        if (message != nullptr) {
            *message =
                FormatConfigText(kStrTextTooLong, TranslatedConfigText(fieldNameId), maxBytes);
        }
        return false;
    }
    return true;
}
