// The receiver dialog's rules.
#include "gwconfig/receivermodel.h"

#include <strings.h>

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/mailaddress.h"
#include "gwconfig/receiverrows.h"
#include "gwconfig/warnchannels.h"
#include "ovapi/commandline.h"
#include "ovsms/phonenumber.h"

namespace {

bool Offered(int channel) {
    return channel != kChannelSound && channel != kChannelNetMessage && channel != kChannelPopup;
}

// Blanks of every kind (the Unicode spaces too), and control characters,
// which no name or contact holds.
bool IsBlank(char32_t c) {
    return c <= 0x20 || c == 0x7f || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool HasBlank(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (IsBlank(c)) {
            return true;
        }
        i += static_cast<std::size_t>(length);
    }
    return false;
}

int Characters(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

bool IsKeys(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#')) {
            return false;
        }
    }
    return true;
}

bool Fail(std::string* message, const std::string& text) {
    *message = text;
    return false;
}

}  // namespace

CReceiverModel::CReceiverModel(const std::vector<WarnTypeName>& types, int userId)
    : m_mode(Mode::kAdd), m_userId(userId) {
    for (const WarnTypeName& t : types) {
        if (Offered(t.channel)) {
            m_channels.push_back(t);
        }
    }
    m_selected = m_channels.empty() ? -1 : 0;
}

CReceiverModel::CReceiverModel(const std::vector<WarnTypeName>& types, int userId, int channel,
                               const std::string& name, const std::string& contact)
    : CReceiverModel(types, userId) {
    m_mode = Mode::kModify;
    m_selected = -1;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].channel == channel) {
            m_selected = static_cast<int>(i);
        }
    }
    if (m_selected < 0) {
        m_channels.push_back({channel, std::to_string(channel)});
        m_selected = static_cast<int>(m_channels.size()) - 1;
    }
    user = name;
    number = contact;
    if (channel == kPager) {
        const std::size_t comma = contact.find(',');
        if (comma != std::string::npos) {
            number = contact.substr(0, comma);
            code = contact.substr(comma + 1);
        }
    } else if (channel == kChannelWebhook) {
        const WebhookTarget target = ParseWebhookContact(contact);
        number = target.url;
        format = target.format;
    }
}

bool CReceiverModel::FormatShown() const {
    return Channel() == kChannelWebhook;
}

bool CReceiverModel::IsCommand() const {
    return Channel() == kChannelCommand;
}

void CReceiverModel::Select(int index) {
    if (m_mode == Mode::kAdd && index >= 0 && index < static_cast<int>(m_channels.size())) {
        m_selected = index;
    }
}

int CReceiverModel::Channel() const {
    return m_selected >= 0 ? m_channels[static_cast<std::size_t>(m_selected)].channel : 0;
}

UINT CReceiverModel::ContactLabel() const {
    switch (Channel()) {
        case kChannelPager:
            return kStrLabelPagerNumber;
        case kChannelSms:
            return kStrLabelMobileNumber;
        case kChannelEmail:
            return kStrLabelEmailAddress;
        case kChannelWebhook:
            return kStrLabelWebhookUrl;
        case kChannelCommand:
            return kStrLabelCommandLine;
        default:
            return kStrLabelTelephoneNumber;
    }
}

std::string CReceiverModel::Contact() const {
    if (Channel() == kChannelPager && !code.empty()) {
        return number + "," + code;
    }
    if (Channel() == kChannelWebhook) {
        return WebhookContact({number, format});
    }
    return number;
}

bool CReceiverModel::Validate(std::string* message) const {
    // Renaming a receiver "SYSTEM" would hide it from the list for good, so
    // the name is refused in either mode, in any spelling.
    if (strcasecmp(user.c_str(), kSystemUser) == 0) {
        return Fail(message, TranslatedConfigText(kStrNameReserved));
    }
    if (user.empty()) {
        return Fail(message, TranslatedConfigText(kStrUserEmpty));
    }
    // A command line has its words apart by blanks; every other contact
    // is one word.
    if (HasBlank(user) || (!IsCommand() && HasBlank(number)) || (CodeShown() && HasBlank(code))) {
        return Fail(message, TranslatedConfigText(kStrBlankCharacter));
    }
    if (Characters(user) > kNameMost) {
        return Fail(message, FormatConfigText(kStrNameTooLong, kNameMost));
    }
    UINT numberField = kStrFieldTelephoneNumber;
    switch (Channel()) {
        case kChannelPager:
            if (number.empty()) {
                return Fail(message, TranslatedConfigText(kStrPagerEmpty));
            }
            numberField = kStrFieldPagerNumber;
            break;
        case kChannelSms:
            if (number.empty()) {
                return Fail(message, TranslatedConfigText(kStrMobileEmpty));
            }
            numberField = kStrFieldMobileNumber;
            break;
        case kChannelEmail:
            if (number.empty()) {
                return Fail(message, TranslatedConfigText(kStrEmailEmpty));
            }
            if (!IsMailAddress(number)) {
                return Fail(message, TranslatedConfigText(kStrEmailAddressError));
            }
            if (number.size() > kAddressBytes) {
                return Fail(message,
                            FormatConfigText(kStrContactTooLong, static_cast<int>(kAddressBytes)));
            }
            return true;
        case kChannelWebhook:
        case kChannelCommand: {
            const bool hook = Channel() == kChannelWebhook;
            if (number.empty()) {
                return Fail(message,
                            TranslatedConfigText(hook ? kStrWebhookEmpty : kStrCommandEmpty));
            }
            std::vector<std::string> words;
            if (hook ? !IsWebhookUrl(number) : !SplitCommandLine(number, words) || words.empty()) {
                return Fail(message,
                            TranslatedConfigText(hook ? kStrWebhookUrlError : kStrCommandError));
            }
            if (Contact().size() > kReceiverBytes) {
                return Fail(message,
                            FormatConfigText(kStrContactTooLong, static_cast<int>(kReceiverBytes)));
            }
            return true;
        }
        default:
            if (number.empty()) {
                return Fail(message, TranslatedConfigText(kStrTelephoneEmpty));
            }
            break;
    }
    if (!IsPhoneNumber(number.c_str())) {
        return Fail(message,
                    FormatConfigText(kStrNumberInvalid, TranslatedConfigText(numberField)));
    }
    if (CodeShown() && !IsKeys(code)) {
        return Fail(message, TranslatedConfigText(kStrCodeInvalid));
    }
    if (Contact().size() > kNumberBytes) {
        return Fail(message, FormatConfigText(kStrContactTooLong, static_cast<int>(kNumberBytes)));
    }
    return true;
}

bool CReceiverModel::Store(CWarnDefTable& table, int upsType, const CSettingsSnapshot& snapshot,
                           std::string* message) const {
    bool stored = false;
    if (m_mode == Mode::kModify) {
        stored = table.Modify(m_userId, user, Contact());
    } else {
        std::vector<EventTypeName> events;
        const int channel = Channel();
        if (channel == kChannelPager || channel == kChannelVoice || table.EventTypes(&events)) {
            const std::vector<WarnDefRow> rows =
                NewReceiverRows(channel, user, Contact(), m_userId, upsType, snapshot, events);
            stored = !rows.empty() && table.Insert(rows);
        }
    }
    if (!stored) {
        *message = TranslatedConfigText(kStrDatabaseWriteFailed);
    }
    return stored;
}
