// Guards the channels' request records to the byte: each record's size and
// where every field sits, texts cut to the field less one on a UTF-8
// boundary and said when cut, "From" as each channel takes it, and the
// repeat bytes.
#include "gwwarn/warnrequest.h"

#include <gtest/gtest.h>

#include <string>

#include "gwwarn/fixedtext.h"
#include "gwwarn/warncatalogue.h"
#include "gwwarn/warnchannel.h"
#include "support/capturedstderr.h"
#include "support/tempdir.h"

namespace {

// The bytes of a field as the record holds them.
std::string FieldBytes(const CWarnRequest& r, WarnField f) {
    return std::string(reinterpret_cast<const char*>(r.Bytes().data()) + f.offset, f.size);
}

CWarnDefinition Definition(int type) {
    CWarnDefinition d;
    d.eventId = 1058;
    d.warnType = type;
    d.active = 1;
    d.user = "Anna";
    d.target = "+4930123";
    d.desc = "AC Fail";
    d.memo = "The mains have failed";
    return d;
}

struct LayoutCase {
    int type;
    std::size_t size;
    std::vector<std::pair<WarnField, std::string>> fields;  // the texts it carries
    std::size_t repeatAt;                                   // 0: none
};

TEST(WarnRequest, EachChannelsRecordHasItsSizeAndFields) {
    const std::vector<LayoutCase> cases = {
        {kWarnTypePager,
         80,
         {{CWarnRequest::kFrom, "User:Anna "},
          {CWarnRequest::kPagerNumber, "+4930123"},
          {CWarnRequest::kPagerText, "AC Fail"}},
         0},
        {kWarnTypeSms,
         209,
         {{CWarnRequest::kFrom, "User:Anna "},
          {CWarnRequest::kSmsNumber, "+4930123"},
          {CWarnRequest::kSmsMessage, "The mains have failed"}},
         0},
        {kWarnTypeEmail,
         728,
         {{CWarnRequest::kFrom, "User:Anna "},
          {CWarnRequest::kEmailAddress, "+4930123"},
          {CWarnRequest::kEmailSubject, "AC Fail"},
          {CWarnRequest::kEmailBody, "The mains have failed"}},
         0},
        {kWarnTypeSound,
         281,
         {{CWarnRequest::kFrom, "User:Anna "}, {CWarnRequest::kSoundPath, "AC Fail"}},
         280},
        {kWarnTypeNetMessage,
         281,
         {{CWarnRequest::kFrom, "HostName:ups-host"}, {CWarnRequest::kNetText, "AC Fail"}},
         280},
        {kWarnTypeVoice,
         304,
         {{CWarnRequest::kFrom, "User:Anna "},
          {CWarnRequest::kVoiceNumber, "+4930123"},
          {CWarnRequest::kVoicePath, "AC Fail"}},
         0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.type);
        std::optional<CWarnRequest> r =
            CWarnRequest::FromDefinition(Definition(c.type), 2, 3, "ups-host");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Type(), c.type);
        EXPECT_EQ(r->Bytes().size(), c.size);
        std::vector<WarnField> spans;
        for (const auto& [field, text] : c.fields) {
            std::string expected = text + std::string(field.size - text.size(), '\0');
            EXPECT_EQ(FieldBytes(*r, field), expected);
            spans.push_back(field);
        }
        if (c.repeatAt != 0) {
            EXPECT_EQ(r->Byte(c.repeatAt), c.type == kWarnTypeSound ? 2 : 3);
            spans.push_back({c.repeatAt, 1});
        }
        for (std::size_t i = 0; i < r->Bytes().size(); ++i) {
            bool inside = false;
            for (const WarnField& f : spans) {
                inside = inside || (i >= f.offset && i < f.offset + f.size);
            }
            if (!inside) {
                EXPECT_EQ(r->Bytes()[i], 0) << "byte " << i;
            }
        }
    }
    EXPECT_FALSE(CWarnRequest::FromDefinition(Definition(kWarnTypePopup), 1, 1, "h"));
    EXPECT_FALSE(CWarnRequest::FromDefinition(Definition(99), 1, 1, "h"));
}

TEST(WarnRequest, LongTextsAreCutToTheFieldLessOneOnACharacterBoundary) {
    // A pager text of 40 characters is sent as its first 31.
    const std::string forty(40, '7');
    EXPECT_EQ(CWarnRequest::Pager("f", "1", forty).Text(CWarnRequest::kPagerText),
              forty.substr(0, 31));
    // An SMS message is cut to 139 bytes, a 600-character body to 511.
    EXPECT_EQ(CWarnRequest::Sms("f", "1", std::string(200, 'm')).Text(CWarnRequest::kSmsMessage),
              std::string(139, 'm'));
    CWarnRequest mail = CWarnRequest::Email("f", "a@b", "s", std::string(600, 'b'));
    EXPECT_EQ(mail.Text(CWarnRequest::kEmailBody), std::string(511, 'b'));
    EXPECT_EQ(mail.RecordText(), std::string(511, 'b'));
    // The last character that does not fit whole is left out: "é" is two
    // bytes and would straddle the end of a 24-byte "From".
    const std::string from = std::string(22, 'x') + "\xc3\xa9";
    EXPECT_EQ(CWarnRequest::Pager(from, "1", "t").From(), std::string(22, 'x'));
    // A three-byte character that ends just before the limit stays.
    const std::string euro = std::string(20, 'x') + "\xe2\x82\xac";
    EXPECT_EQ(CWarnRequest::Pager(euro, "1", "t").From(), euro);
    // The last byte of every field is the terminating zero.
    CWarnRequest full =
        CWarnRequest::Voice(std::string(99, 'f'), std::string(99, '1'), std::string(999, 'p'));
    EXPECT_EQ(full.Bytes()[23], 0);
    EXPECT_EQ(full.Bytes()[47], 0);
    EXPECT_EQ(full.Bytes()[303], 0);
}

// A text cut to its field is said (level 300): a cut address or number
// reaches nobody, and only the log tells why. One that fits is not.
TEST(WarnRequest, ATextCutToItsFieldIsSaid) {
    ProgramHome home{"warnrequest"};
    WriteText(home.file("gwwarn_warnrequest_test_OvDebug.ini"), "[GWWARN.dll]\nLEVEL=300\n");
    CapturedStderr err;
    CWarnRequest::Sms("f", "1", std::string(139, 'm'));
    CWarnRequest::Email("f", "a@b", "s", "short");
    EXPECT_EQ(err.Text(), "");
    CWarnRequest::Sms("f", "1", std::string(200, 'm'));
    CWarnRequest::Email("f", "ups-alerts@" + std::string(60, 'd') + ".example.org", "s", "b");
    const std::string said = err.Text();
    EXPECT_NE(said.find("the SMS text of 200 bytes is cut to the 139 it holds"), std::string::npos)
        << said;
    EXPECT_NE(said.find("the e-mail address of 83 bytes is cut to the 63 it holds: ups-alerts@"),
              std::string::npos)
        << said;
}

TEST(WarnRequest, AVoiceRecordIsTakenBackOnlyWhole) {
    CWarnRequest voice = CWarnRequest::Voice("User:Anna ", "0301234", "/v/ac.wav");
    std::optional<CWarnRequest> back =
        CWarnRequest::VoiceFromBytes(voice.Bytes().data(), voice.Bytes().size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(CWarnRequest::kVoiceNumber), "0301234");
    EXPECT_EQ(back->Text(CWarnRequest::kVoicePath), "/v/ac.wav");
    EXPECT_FALSE(CWarnRequest::VoiceFromBytes(voice.Bytes().data(), 303));
    EXPECT_FALSE(CWarnRequest::VoiceFromBytes(nullptr, 304));
    // Fields without their zero are read to the field's end, never beyond.
    std::vector<BYTE> unterminated(304, 'z');
    back = CWarnRequest::VoiceFromBytes(unterminated.data(), unterminated.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(CWarnRequest::kVoiceNumber), std::string(24, 'z'));
}

}  // namespace
