// Guards the voice-modem list: only a modem listing class 8 qualifies, its
// name comes from AT+GMM or else ATI, its port from the port it answered on
// (COM12 gives 12), at most ten are returned, excluded and busy ports are
// never probed, a silent port costs one bounded wait, class lists read the
// same in every locale; and the TAPI error
// texts of the trace.
#include "ovcomm/modemlist.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <memory>

#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovcomm/ovcomm.h"
#include "ovcomm/tapierror.h"
#include "support/commalocale.h"
#include "support/ptymodem.h"
#include "support/tempdir.h"

namespace {

std::string DataModem(const std::string& command) {
    return VoiceModemReply(command, "DataOnly 56k", "0,1,2");
}

std::string NoModelModem(const std::string& command) {
    if (command == "AT+GMM") {
        return "\r\nERROR\r\n";
    }
    if (command == "ATI") {
        return "\r\nRockville Voice 33.6\r\nextra line\r\n\r\nOK\r\n";
    }
    return VoiceModemReply(command, "", "(0-2,8)");
}

class ModemListTest : public ::testing::Test {
protected:
    // A modem on COM<port>.
    PtyModem& Add(int port, PtyModem::Responder responder) {
        m_modems.push_back(std::make_unique<PtyModem>(std::move(responder)));
        EXPECT_TRUE(m_modems.back()->ok());
        OvWriteProfileString("PORTS", ("COM" + std::to_string(port)).c_str(),
                             m_modems.back()->path().c_str(),
                             m_home.file(kSettingsFileName).c_str());
        m_ports.push_back(static_cast<UINT>(port));
        return *m_modems.back();
    }
    int Enumerate(CModemList& list) {
        list.SetPorts(m_ports);
        list.SetReplyTimeout(500);
        for (auto& n : m_names) {
            n = "untouched";
        }
        std::fill(std::begin(m_numbers), std::end(m_numbers), -1);
        return list.Enumerate(m_names, m_numbers);
    }

    ProgramHome m_home{"modemlist"};
    std::vector<std::unique_ptr<PtyModem>> m_modems;
    CUIntArray m_ports;
    std::string m_names[CModemList::kMaxModems];
    int m_numbers[CModemList::kMaxModems];
};

TEST_F(ModemListTest, ListsTheVoiceModemsWithNameAndPort) {
    Add(3, [](const std::string& c) { return VoiceModemReply(c, "VoiceCom 56K"); });
    Add(4, DataModem);
    Add(5, [](const std::string&) { return std::string(); });  // silent
    Add(12, NoModelModem);
    CModemList list;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Enumerate(list), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(list.GetDeviceCount(), 4);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(m_names[0], "VoiceCom 56K");
    EXPECT_EQ(m_numbers[0], 3);
    EXPECT_EQ(m_names[1], "Rockville Voice 33.6");
    EXPECT_EQ(m_numbers[1], 12);
    EXPECT_EQ(m_names[2], "untouched");
    // The silent port was given up after one reply time-out, not hung on.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    EXPECT_EQ(m_modems[2]->Commands(), std::vector<std::string>{"AT"});
    // The data modem was asked, found wanting, and not taken.
    auto asked = m_modems[1]->Commands();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "AT+FCLASS=?"), asked.end());
}

TEST_F(ModemListTest, AtMostTenAreReturned) {
    for (int port = 1; port <= 12; ++port) {
        Add(port, [port](const std::string& c) {
            return VoiceModemReply(c, "Modem " + std::to_string(port));
        });
    }
    CModemList list;
    Enumerate(list);
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(m_names[9], "Modem 10");
    EXPECT_EQ(m_numbers[9], 10);
    EXPECT_TRUE(m_modems[11]->Commands().empty()) << "probing stops at the tenth";
}

TEST_F(ModemListTest, ExcludedAndBusyPortsAreNeverProbed) {
    PtyModem& ups = Add(2, [](const std::string& c) { return VoiceModemReply(c, "UPS port"); });
    Add(6, [](const std::string& c) { return VoiceModemReply(c, "Busy"); });
    Add(7, [](const std::string& c) { return VoiceModemReply(c, "Free"); });
    COvComm other;
    ASSERT_EQ(other.Initialize(6, 19200, kComReadThreaded), 1);
    CModemList list;
    list.SetExcludedPorts({2});
    ::testing::internal::CaptureStderr();
    Enumerate(list);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(m_names[0], "Free");
    EXPECT_TRUE(ups.Commands().empty());
    EXPECT_NE(trace.find("lineOpen error: LINEERR_ALLOCATED"), std::string::npos) << trace;
    EXPECT_EQ(CModemList::UpsSerialPort(3, 2), 2);
    EXPECT_EQ(CModemList::UpsSerialPort(3, 300), 0);
    EXPECT_EQ(CModemList::UpsSerialPort(1, 2), 0);
}

TEST_F(ModemListTest, NoPortsIsACompletedEmptyList) {
    CModemList list;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Enumerate(list), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("No TAPI Line devices installed."),
              std::string::npos);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(VoiceClass, ReadsListsAndRanges) {
    EXPECT_TRUE(ListsVoiceClass("0,1,8"));
    EXPECT_TRUE(ListsVoiceClass("(0-2,8)"));
    EXPECT_TRUE(ListsVoiceClass("0,1,1.0,2,2.0,8,80"));
    EXPECT_TRUE(ListsVoiceClass("0-8"));
    EXPECT_FALSE(ListsVoiceClass("0,1,2,2.0"));
    EXPECT_FALSE(ListsVoiceClass("80"));
    EXPECT_FALSE(ListsVoiceClass("8x"));
    EXPECT_FALSE(ListsVoiceClass(""));
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    EXPECT_TRUE(ListsVoiceClass("(1.0-8.0)"));
    EXPECT_FALSE(ListsVoiceClass("0,1,2,2.0"));
}

TEST(TapiErrorText, NamesTheLineErrors) {
    const std::pair<DWORD, const char*> cases[] = {
        {0, "LINEERR No Error"},
        {0x80000001, "LINEERR_ALLOCATED"},
        {0x80000002, "LINEERR_BADDEVICEID"},
        {0x80000004, "LINEERR Unused constant, ERROR!!"},
        {0x80000031, "LINEERR Unused constant, ERROR!!"},
        {0x80000042, "LINEERR_NODEVICE"},
        {0x80000048, "LINEERR_OPERATIONFAILED"},
        {0x80000049, "LINEERR_OPERATIONUNAVAIL"},
        {0x80000056, "LINEERR_NOMULTIPLEINSTANCE"},
        {0x80000057, "Unknown TAPI error code: 0x80000057"},
        {0x42, "Unknown TAPI error code: 0x42"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(TapiErrorText(code), text) << std::hex << code;
    }
}

}  // namespace
