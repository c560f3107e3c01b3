// Guards one voice call against a modem on a pseudo-terminal: the dialogue
// in its order, the voice data as the modem receives it, and every way a
// call can end early (a refused voice mode, a busy line, a silent modem, a
// hang-up during the message, an unreadable file), each with its result and
// the line hung up after any dial.
#include "voicecall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ovcomm/ovcomm.h"
#include "voicefile.h"
#include "voicefixture.h"

namespace {

CVoiceCall::Timing Short() {
    CVoiceCall::Timing t;
    t.commandMs = 1000;
    t.answerMs = 1000;
    t.connectMs = 1000;
    t.drainMs = 1000;
    t.leadMs = 500;
    return t;
}

bool Has(const std::vector<std::string>& commands, const std::string& command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

class VoiceCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(voicetest::WriteWave(m_home.file("ac.wav"), 8000, 1, 1000));
    }
    // A call through a modem answering as responder; the outcome.
    CVoiceCall::Outcome Call(PtyModem& modem, const std::string& file = "ac.wav") {
        m_home.MapPort(4, modem.path());
        COvComm link;
        EXPECT_EQ(link.Initialize(4, 115200, kComReadThreaded), 1);
        CVoiceCall call(link, Short());
        return call.Place("0301234", m_home.file(file));
    }

    voicetest::VoiceHome m_home;
};

TEST_F(VoiceCallTest, PlaysTheFileInTheModemsFormatAndHangsUp) {
    PtyModem modem([](const std::string& c) { return VoiceModemReply(c, "VoiceCom"); });
    CVoiceCall::Outcome outcome = Call(modem);
    EXPECT_EQ(outcome.result, CWarnResultLog::kSent) << outcome.reason;
    std::vector<std::string> commands = modem.Commands();
    const std::vector<std::string> expected = {
        "AT", "ATE0", "AT+FCLASS=8", "AT+VSM=?", "AT+VSM=128,8000", "ATDT0301234", "AT+VTX", "ATH"};
    EXPECT_EQ(commands, expected);
    CVoiceFile file;
    ASSERT_TRUE(
        file.Load(m_home.file("ac.wav"), VoiceFormat{128, VoiceEncoding::kUnsigned8, 8000}));
    EXPECT_EQ(modem.VoiceData(), file.Samples()) << "every sample, DLE shielding undone";
}

struct EndCase {
    const char* name;
    std::function<std::string(const std::string&)> responder;
    WORD result;
    const char* reason;  // a part of the reason
    bool dialled;
};

TEST_F(VoiceCallTest, EachEarlyEndHasItsResult) {
    auto with = [](const char* command, const char* reply) {
        return [command, reply](const std::string& c) {
            return c == command ? std::string(reply) : VoiceModemReply(c, "VoiceCom");
        };
    };
    auto silentFrom = [](const char* prefix) {
        return [prefix](const std::string& c) {
            return c.rfind(prefix, 0) == 0 ? std::string() : VoiceModemReply(c, "VoiceCom");
        };
    };
    const EndCase cases[] = {
        {"silent modem", [](const std::string&) { return std::string(); },
         CWarnResultLog::kSendFailed, "does not answer", false},
        {"voice mode refused", with("AT+FCLASS=8", "\r\nERROR\r\n"), CWarnResultLog::kSendFailed,
         "voice mode refused: ERROR", false},
        {"no format", with("AT+VSM=?", "\r\n132,\"IMA ADPCM\",(8000)\r\nOK\r\n"),
         CWarnResultLog::kSendFailed, "no voice format", false},
        {"busy", with("ATDT0301234", "\r\nBUSY\r\n"), CWarnResultLog::kSendFailed, "dial: BUSY",
         true},
        {"no dial tone", with("ATDT0301234", "\r\nNO DIALTONE\r\n"), CWarnResultLog::kSendFailed,
         "NO DIALTONE", true},
        {"silent after the dial", silentFrom("ATD"), CWarnResultLog::kSendFailed, "dial: no answer",
         true},
        {"transmit refused", with("AT+VTX", "\r\nERROR\r\n"), CWarnResultLog::kSendFailed,
         "voice transmit refused", true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyModem modem(c.responder);
        CVoiceCall::Outcome outcome = Call(modem);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        std::vector<std::string> commands = modem.Commands();
        EXPECT_EQ(Has(commands, "ATDT0301234"), c.dialled);
        EXPECT_EQ(Has(commands, "ATH"), c.dialled) << "hung up after every dial, only then";
    }
}

TEST_F(VoiceCallTest, AHangUpDuringTheMessageEndsTheCall) {
    ASSERT_TRUE(voicetest::WriteWave(m_home.file("long.wav"), 8000, 1, 5000));
    PtyModem modem([](const std::string& c) { return VoiceModemReply(c, "VoiceCom"); });
    std::thread hangUp([&] {
        for (int i = 0; i < 500 && modem.VoiceData().size() < 8000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        modem.Send(
            std::string("\x10"
                        "d",
                        2));
    });
    CVoiceCall::Outcome outcome = Call(modem, "long.wav");
    hangUp.join();
    EXPECT_EQ(outcome.result, CWarnResultLog::kSendFailed);
    EXPECT_NE(outcome.reason.find("hung up"), std::string::npos) << outcome.reason;
    EXPECT_LT(modem.VoiceData().size(), 40000u) << "the rest of the message was not sent";
    // The modem's OK to the data's end can be taken as the reply to ATH, so
    // the call may end before the modem has read the ATH behind it.
    EXPECT_TRUE(modem.WaitForCommand("ATH"));
}

TEST_F(VoiceCallTest, AnUnreadableFileIsInvalidDataAndNothingIsDialled) {
    WriteText(m_home.file("broken.wav"), "RIFF");
    PtyModem modem([](const std::string& c) { return VoiceModemReply(c, "VoiceCom"); });
    CVoiceCall::Outcome outcome = Call(modem, "broken.wav");
    EXPECT_EQ(outcome.result, CWarnResultLog::kInvalidData);
    EXPECT_FALSE(Has(modem.Commands(), "ATDT0301234"));
}

TEST_F(VoiceCallTest, AMessageTheModemDoesNotConfirmFails) {
    PtyModem modem([](const std::string& c) { return VoiceModemReply(c, "VoiceCom"); });
    modem.SetDataEndReply("");
    CVoiceCall::Outcome outcome = Call(modem);
    EXPECT_EQ(outcome.result, CWarnResultLog::kSendFailed);
    EXPECT_NE(outcome.reason.find("end of message"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(Has(modem.Commands(), "ATH"));
}

}  // namespace
