// Guards the GSM modem dialogue against a modem on a pseudo-terminal: the
// PDU that reaches it byte for byte, the length given with AT+CMGS, cutting
// and refusing long texts, each way a modem can fail (silence, ERROR, a
// hang-up, no confirmation) ending the send with its own result, and a modem
// left at its prompt released for the next send.
#include "ovsms/ovsms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "ovsms/modemfixture.h"
#include "support/capturedstderr.h"

namespace {

using Clock = std::chrono::steady_clock;

class GsmDialogue : public ::testing::Test {
protected:
    // Opens the driver on a modem that answers with responder.
    void Start(FakeModem::Responder responder) {
        modem_ = std::make_unique<FakeModem>(home_, std::move(responder));
        ASSERT_EQ(sms_.InitOvSMS(kModemPort, 9600), 1);
    }
    std::vector<std::string> Pdus() const {
        std::vector<std::string> out;
        for (const std::string& u : modem_->Units()) {
            if (u.rfind("AT", 0) != 0) {
                out.push_back(u);
            }
        }
        return out;
    }

    ProgramHome home_{"ovsms"};
    std::unique_ptr<FakeModem> modem_;
    COvSMS sms_;
};

TEST_F(GsmDialogue, EightBitMessageGoesThroughTheWholeDialogue) {
    Start(GsmModem());
    sms_.SetSmsCenter("+8613800100500");
    char phone[] = "13912345678";
    char text[] = "Test";
    EXPECT_EQ(sms_.SendEnSms(phone, text, 0), kSmsSent);
    EXPECT_STREQ(sms_.GetLastError(), "");
    EXPECT_EQ(modem_->Commands(), (std::vector<std::string>{"ATE0", "AT+CMGF=0", "AT+CMGS=18"}));
    EXPECT_EQ(Pdus(), (std::vector<std::string>{"0891683108100005F0110"
                                                "00b813119325476F8"
                                                "00f5A70454657374"}));
}

TEST_F(GsmDialogue, Ucs2MessageCarriesTheTextAsUtf16) {
    Start(GsmModem());
    EXPECT_EQ(sms_.SendCnSms("+8613912345678", "UPS \xe6\x96\xad\xe7\x94\xb5", 0), kSmsSent);
    // No centre; 13 digits, international; "UPS 断电" as six UTF-16 units.
    EXPECT_EQ(Pdus(), (std::vector<std::string>{"001100"
                                                "0d91683119325476F8"
                                                "0008A7"
                                                "0c"
                                                "0055005000530020"
                                                "65ad7535"}));
    EXPECT_EQ(modem_->Commands().back(), "AT+CMGS=27");
}

TEST_F(GsmDialogue, LongTextsAreCutOnACharacterOrRefusedWhenTrimmingIsOff) {
    Start(GsmModem());
    const std::string ascii(150, 'x');
    {
        // The cut is said: the end of the message is not what was sent.
        WriteText(home_.file("ovsms_ovsms_test_OvDebug.ini"), "[OVSMS.exe]\nLEVEL=300\n");
        CapturedStderr err;
        EXPECT_EQ(sms_.SendEnSms("5551234", ascii.c_str(), 0), kSmsSent);
        EXPECT_NE(err.Text().find("the message is 150 bytes; it is cut to the 140 that one SMS "
                                  "holds"),
                  std::string::npos)
            << err.Text();
    }
    // 139 bytes of x and a two-byte character that does not fit at 140.
    const std::string mixed = std::string(139, 'x') + "\xc3\xa9" + "tail";
    EXPECT_EQ(sms_.SendEnSms("5551234", mixed.c_str(), 0), kSmsSent);
    std::string chinese;
    for (int i = 0; i < 71; ++i) {
        chinese += "\xe4\xb8\xad";  // 中
    }
    EXPECT_EQ(sms_.SendCnSms("5551234", chinese.c_str(), 0), kSmsSent);
    const std::vector<std::string> pdus = Pdus();
    ASSERT_EQ(pdus.size(), 3u);
    const std::string header = "0011000781551532F400";
    EXPECT_EQ(pdus[0].substr(0, header.size() + 6), header + "f5A78c");
    EXPECT_EQ(pdus[0].size(), header.size() + 6 + 280);
    EXPECT_EQ(pdus[1].substr(header.size() + 4, 2), "8b");  // 139 bytes
    EXPECT_EQ(pdus[2].substr(header.size() + 4, 2), "8c");  // 70 characters
    EXPECT_EQ(pdus[2].size(), header.size() + 6 + 280);

    sms_.SetTrimEnd(0);
    const std::size_t before = modem_->Units().size();
    EXPECT_EQ(sms_.SendEnSms("5551234", ascii.c_str(), 0), kSmsTextTooLong);
    EXPECT_EQ(sms_.SendCnSms("5551234", chinese.c_str(), 0), kSmsTextTooLong);
    EXPECT_STRNE(sms_.GetLastError(), "");
    EXPECT_EQ(sms_.SendEnSms("5551234", ascii.c_str(), 140), kSmsSent);  // a given length
    EXPECT_EQ(modem_->Units().size(), before + 4);
}

TEST_F(GsmDialogue, ANumberThatIsNoNumberNeverReachesTheModem) {
    Start(GsmModem());
    for (const char* phone : {"123\rAT+CMGD=1,4\r", "5551234;", "", "12 34"}) {
        EXPECT_EQ(sms_.SendEnSms(phone, "hi", 0), kSmsBadNumber) << phone;
    }
    sms_.SetSmsCenter("+86\r138");
    EXPECT_EQ(sms_.SendCnSms("5551234", "hi", 0), kSmsBadNumber);
    EXPECT_TRUE(modem_->Units().empty());
    EXPECT_EQ(sms_.SendEnSms(nullptr, "hi", 0), kSmsBadNumber);
}

// A modem whose ">" prompt was lost waits for a PDU that never comes: read
// as text, every later command would be part of it and the modem would
// never answer again. The driver releases it with ESC before it gives up,
// so the next send on the same modem goes through.
TEST_F(GsmDialogue, AModemLeftAtItsPromptIsReleasedAndTheNextSendGoesThrough) {
    std::atomic<int> prompts{0};
    const FakeModem::Responder normal = GsmModem();
    Start([&](const std::string& unit) {
        if (unit.rfind("AT+CMGS=", 0) == 0 && prompts++ == 0) {
            return kLostPrompt;
        }
        return normal(unit);
    });
    EXPECT_EQ(sms_.SendEnSms("5551234", "hi", 0), kSmsModemRefused);
    EXPECT_EQ(modem_->Units().back(), kEscape);
    EXPECT_EQ(sms_.SendEnSms("5551234", "hi", 0), kSmsSent);
    EXPECT_EQ(Pdus(), (std::vector<std::string>{kEscape, "0011000781551532F400f5A7026869"}));
}

TEST(GsmDriver, ASendWithoutAnOpenPortFails) {
    ProgramHome home("ovsms");
    COvSMS sms;
    EXPECT_EQ(sms.SendEnSms("5551234", "hi", 0), kSmsPortNotOpen);
    WriteText(home.file("ampwarden.ini"), "[PORTS]\nCOM7=" + home.file("none") + "\n");
    EXPECT_EQ(sms.InitOvSMS(7, 9600), 0);
    EXPECT_FALSE(sms.IsOpen());
    EXPECT_EQ(sms.SendCnSms("5551234", "hi", 0), kSmsPortNotOpen);
    EXPECT_STRNE(sms.GetLastError(), "");
}

struct Failure {
    const char* name;
    const char* failAt;
    std::string reply;
    int result;
    int ate0Count;  // how often ATE0 was sent
};

class GsmFailure : public GsmDialogue, public ::testing::WithParamInterface<Failure> {};

TEST_P(GsmFailure, EndsTheSendWithItsResult) {
    const Failure& f = GetParam();
    Start(GsmModem(f.failAt, f.reply));
    const auto start = Clock::now();
    EXPECT_EQ(sms_.SendEnSms("5551234", "hi", 0), f.result);
    const long took = MsSince(start);
    EXPECT_STRNE(sms_.GetLastError(), "");
    int ate0 = 0;
    for (const std::string& c : modem_->Commands()) {
        ate0 += c == "ATE0" ? 1 : 0;
    }
    EXPECT_EQ(ate0, f.ate0Count);
    if (f.reply.empty()) {
        // A silent modem costs the stage's whole wait (three of 1.5 s to
        // wake it), never much more.
        EXPECT_GE(took, f.result == kSmsNoModem ? 4400 : 2900);
    } else if (f.reply != kHangUp) {
        // An answer ends the wait at once.
        EXPECT_LT(took, 2500);
    }
    EXPECT_LT(took, 20000);
    if (f.reply != kHangUp) {
        // The next send starts afresh and goes through.
        modem_.reset();
        Start(GsmModem());
        EXPECT_EQ(sms_.SendEnSms("5551234", "hi", 0), kSmsSent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modem, GsmFailure,
    ::testing::Values(Failure{"SilentModem", "ATE0", "", kSmsNoModem, 3},
                      Failure{"Ate0Error", "ATE0", "\r\nERROR\r\n", kSmsNoModem, 3},
                      Failure{"PduModeRefused", "AT+CMGF", "\r\nERROR\r\n", kSmsModemRefused, 1},
                      Failure{"NoPrompt", "AT+CMGS", "", kSmsModemRefused, 1},
                      Failure{"HangsUpBeforePrompt", "AT+CMGS", kHangUp, kSmsModemRefused, 1},
                      Failure{"NetworkRefuses", "PDU", "\r\n+CMS ERROR: 500\r\n", kSmsNotConfirmed,
                              1},
                      Failure{"NoOkAfterConfirmation", "PDU", "\r\n+CMGS: 3\r\n\r\nERROR\r\n",
                              kSmsNotConfirmed, 1}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
