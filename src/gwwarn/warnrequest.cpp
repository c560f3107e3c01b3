// The request records of the channels.
#include "gwwarn/warnrequest.h"

#include <cstring>

#include "gwwarn/fixedtext.h"
#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warncatalogue.h"
#include "gwwarn/warnchannel.h"

CWarnRequest::CWarnRequest(int type, std::size_t size) : m_type(type), m_bytes(size, 0) {}

void CWarnRequest::Put(WarnField field, std::string_view text) {
    PutFixedText(m_bytes.data() + field.offset, field.size, text);
    if (text.size() + 1 > field.size) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "warning record: the %s of %zu bytes is cut to the %zu it holds: %s...",
                  field.name, text.size(), FixedTextLength(text, field.size),
                  LoggedValue(text.substr(0, 80)).c_str());
    }
}

std::string CWarnRequest::Text(WarnField field) const {
    if (field.offset + field.size > m_bytes.size()) {
        return {};
    }
    return GetFixedText(m_bytes.data() + field.offset, field.size);
}

BYTE CWarnRequest::Byte(std::size_t offset) const {
    return offset < m_bytes.size() ? m_bytes[offset] : 0;
}

CWarnRequest CWarnRequest::Pager(std::string_view from, std::string_view number,
                                 std::string_view text) {
    CWarnRequest r(kWarnTypePager, kPagerSize);
    r.Put(kFrom, from);
    r.Put(kPagerNumber, number);
    r.Put(kPagerText, text);
    return r;
}

CWarnRequest CWarnRequest::Sms(std::string_view from, std::string_view number,
                               std::string_view message) {
    CWarnRequest r(kWarnTypeSms, kSmsSize);
    r.Put(kFrom, from);
    r.Put(kSmsNumber, number);
    r.Put(kSmsMessage, message);
    return r;
}

CWarnRequest CWarnRequest::Email(std::string_view from, std::string_view address,
                                 std::string_view subject, std::string_view body) {
    CWarnRequest r(kWarnTypeEmail, kEmailSize);
    r.Put(kFrom, from);
    r.Put(kEmailAddress, address);
    r.Put(kEmailSubject, subject);
    r.Put(kEmailBody, body);
    return r;
}

CWarnRequest CWarnRequest::Sound(std::string_view from, std::string_view path, BYTE repeat) {
    CWarnRequest r(kWarnTypeSound, kSoundSize);
    r.Put(kFrom, from);
    r.Put(kSoundPath, path);
    r.m_bytes[kSoundRepeat] = repeat;
    return r;
}

CWarnRequest CWarnRequest::NetMessage(std::string_view from, std::string_view text, BYTE repeat) {
    CWarnRequest r(kWarnTypeNetMessage, kNetMessageSize);
    r.Put(kFrom, from);
    r.Put(kNetText, text);
    r.m_bytes[kNetRepeat] = repeat;
    return r;
}

CWarnRequest CWarnRequest::Voice(std::string_view from, std::string_view number,
                                 std::string_view path) {
    CWarnRequest r(kWarnTypeVoice, kVoiceSize);
    r.Put(kFrom, from);
    r.Put(kVoiceNumber, number);
    r.Put(kVoicePath, path);
    return r;
}

CWarnRequest CWarnRequest::Receiver(int type, std::string_view from, std::string_view contact,
                                    std::string_view text, std::shared_ptr<const WarnFacts> facts) {
    CWarnRequest r(type, kReceiverSize);
    r.Put(kFrom, from);
    r.Put(kReceiverContact, contact);
    r.Put(kReceiverText, text);
    r.m_facts = std::move(facts);
    return r;
}

std::optional<CWarnRequest> CWarnRequest::VoiceFromBytes(const BYTE* bytes, std::size_t size) {
    if (bytes == nullptr || size != kVoiceSize) {
        return std::nullopt;
    }
    CWarnRequest r(kWarnTypeVoice, kVoiceSize);
    std::memcpy(r.m_bytes.data(), bytes, size);
    // A record from another process need not end its texts: the readers stop
    // at the field's end, never beyond it.
    return r;
}

std::optional<CWarnRequest> CWarnRequest::FromDefinition(const CWarnDefinition& d, int soundOption,
                                                         int netOption, std::string_view hostName,
                                                         std::shared_ptr<const WarnFacts> facts) {
    const std::string user = "User:" + d.user + " ";
    std::optional<CWarnRequest> r;
    switch (d.warnType) {
        case kWarnTypePager:
            r = Pager(user, d.target, d.desc);
            break;
        case kWarnTypeSms:
            r = Sms(user, d.target, d.memo);
            break;
        case kWarnTypeEmail:
            r = Email(user, d.target, d.desc, d.memo);
            break;
        case kWarnTypeSound:
            r = Sound(user, d.desc, static_cast<BYTE>(soundOption));
            break;
        case kWarnTypeNetMessage:
            r = NetMessage("HostName:" + std::string(hostName), d.desc,
                           static_cast<BYTE>(netOption));
            break;
        case kWarnTypeVoice:
            r = Voice(user, d.target, d.desc);
            break;
        case kWarnTypeWebhook:
        case kWarnTypeCommand:
            r = Receiver(d.warnType, user, d.target, d.desc, std::move(facts));
            break;
        default:
            return std::nullopt;
    }
    r->m_event = d.eventId;
    return r;
}

std::string CWarnRequest::RecordText() const {
    switch (m_type) {
        case kWarnTypePager:
            return Text(kPagerText);
        case kWarnTypeSms:
            return Text(kSmsMessage);
        case kWarnTypeEmail:
            return Text(kEmailBody);
        case kWarnTypeSound:
            return Text(kSoundPath);
        case kWarnTypeNetMessage:
            return Text(kNetText);
        case kWarnTypeVoice:
            return Text(kVoicePath);
        case kWarnTypeWebhook:
        case kWarnTypeCommand:
            return Text(kReceiverText);
        default:
            return {};
    }
}
