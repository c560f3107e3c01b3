// CWarnRequest: one warning to deliver on one channel, as the zero-filled
// fixed record the channel's worker takes (the voice record also travels to
// the voice announcer as item 772). Every text sits in a field of its own,
// cut to the field size less one on a UTF-8 character boundary and ended by a
// zero byte (fixedtext.h); a text that had to be cut is said in the watch
// log (level 300), since a cut address or file name reaches nobody.
//
// Layouts (offset: size):
//   pager     80  0: from (24); 24: pager number (24); 48: text (32)
//   SMS      209  0: from (24); 24: phone number (24); 48: unused byte;
//                 49: message (140)
//   e-mail   728  0: from (24); 24: address (64); 88: subject (128);
//                 216: body (512)
//   sound    281  0: from (24); 24: wave file path (256); 280: repeat count
//   net msg  281  0: from (24); 24: text (256); 280: repeat count
//   voice    304  0: from (24); 24: telephone number (24); 48: voice file
//                 path (256)
//   webhook, command
//           1560  0: from (24); 24: the contact: URL or command line (1024);
//                 1048: text (512); and beside the record the event's facts
//                 (ovwarn/warnfacts.h) that the body or environment carries
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovwarn/warnfacts.h"

struct WarnDefinitionRow;
using CWarnDefinition = WarnDefinitionRow;

// Where a text lives in a record, and what it is (for the line that says a
// text was cut to it).
struct WarnField {
    std::size_t offset;
    std::size_t size;
    const char* name = "text";
};

class AW_EXPORT CWarnRequest {
public:
    static constexpr std::size_t kPagerSize = 80;
    static constexpr std::size_t kSmsSize = 209;
    static constexpr std::size_t kEmailSize = 728;
    static constexpr std::size_t kSoundSize = 281;
    static constexpr std::size_t kNetMessageSize = 281;
    static constexpr std::size_t kVoiceSize = 304;
    static constexpr std::size_t kReceiverSize = 1560;

    static constexpr WarnField kFrom{0, 24, "sender"};
    static constexpr WarnField kPagerNumber{24, 24, "pager number"};
    static constexpr WarnField kPagerText{48, 32, "pager text"};
    static constexpr WarnField kSmsNumber{24, 24, "phone number"};
    static constexpr WarnField kSmsMessage{49, 140, "SMS text"};
    static constexpr WarnField kEmailAddress{24, 64, "e-mail address"};
    static constexpr WarnField kEmailSubject{88, 128, "e-mail subject"};
    static constexpr WarnField kEmailBody{216, 512, "e-mail text"};
    static constexpr WarnField kSoundPath{24, 256, "sound file"};
    static constexpr std::size_t kSoundRepeat = 280;
    static constexpr WarnField kNetText{24, 256, "network message"};
    static constexpr std::size_t kNetRepeat = 280;
    static constexpr WarnField kVoiceNumber{24, 24, "telephone number"};
    static constexpr WarnField kVoicePath{48, 256, "voice file"};
    static constexpr WarnField kReceiverContact{24, 1024};
    static constexpr WarnField kReceiverText{1048, 512};

    static CWarnRequest Pager(std::string_view from, std::string_view number,
                              std::string_view text);
    static CWarnRequest Sms(std::string_view from, std::string_view number,
                            std::string_view message);
    static CWarnRequest Email(std::string_view from, std::string_view address,
                              std::string_view subject, std::string_view body);
    static CWarnRequest Sound(std::string_view from, std::string_view path, BYTE repeat);
    static CWarnRequest NetMessage(std::string_view from, std::string_view text, BYTE repeat);
    static CWarnRequest Voice(std::string_view from, std::string_view number,
                              std::string_view path);
    // A webhook or command request (type kWarnTypeWebhook or kWarnTypeCommand).
    static CWarnRequest Receiver(int type, std::string_view from, std::string_view contact,
                                 std::string_view text, std::shared_ptr<const WarnFacts> facts);
    // A voice record as it arrives in item 772; nullopt unless bytes holds
    // exactly kVoiceSize bytes.
    static std::optional<CWarnRequest> VoiceFromBytes(const BYTE* bytes, std::size_t size);

    // The request a definition makes on its channel, with "From" as that
    // channel takes it ("User:%s " with `wd_user`, or "HostName:%s" with
    // hostName for the network message) and the text as the engine prepared
    // it (a full path for sound and voice). The repeat counts are the sound
    // option (item 1376) and the net option (item 1344), kept to their low
    // byte. The facts go with a webhook or command request. nullopt for the
    // pop-up channel and for an unknown channel.
    static std::optional<CWarnRequest> FromDefinition(
        const CWarnDefinition& definition, int soundOption, int netOption,
        std::string_view hostName, std::shared_ptr<const WarnFacts> facts = nullptr);

    // `wt_id` of the channel the record is for.
    int Type() const { return m_type; }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::string Text(WarnField field) const;
    BYTE Byte(std::size_t offset) const;
    // The event's facts of a webhook or command request (else null).
    const WarnFacts* Facts() const { return m_facts.get(); }
    // The event (`et_id`) a definition's request warns of, for the journal;
    // -1 for a request made otherwise (a voice record of item 772).
    int Event() const { return m_event; }

    // The two texts a delivery result records: from, and the text field of
    // the channel (the message for SMS, the body for e-mail, the path for
    // sound and voice).
    std::string From() const { return Text(kFrom); }
    std::string RecordText() const;

private:
    CWarnRequest(int type, std::size_t size);
    void Put(WarnField field, std::string_view text);

    int m_type;
    std::vector<BYTE> m_bytes;
    std::shared_ptr<const WarnFacts> m_facts;
    int m_event = -1;
};
