// Guards what a reader makes of a value the settings table refuses: it is
// never taken as it stands (nor as 0), the key's default is used, the watch
// log says once which key, value and default, at error level, and the file
// stays as the user wrote it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "contracts/items.h"
#include "ovapi/settingstable.h"
#include "ovapi/settingtexts.h"
#include "support/capturedstderr.h"
#include "support/stranger.h"
#include "support/tempdir.h"

namespace {

struct BadValue {
    const char* name;
    const char* section;
    const char* key;
    std::string written;
    SettingFault fault;
    const char* used;  // what the reader gives, as text
};

void PrintTo(const BadValue& c, std::ostream* os) {
    *os << c.key << "=" << c.written.substr(0, 40);
}

std::string UsedText(const SettingValue& v) {
    switch (v.type) {
        case SettingType::kString:
            return v.text;
        case SettingType::kFloat:
            return std::to_string(v.real);
        default:
            return std::to_string(v.number);
    }
}

class SettingValueTest : public ::testing::TestWithParam<BadValue> {
protected:
    TempDir tmp_{"settingvalues"};
};

TEST_P(SettingValueTest, IsReplacedByTheDefaultAndSaidOnce) {
    const BadValue& c = GetParam();
    const std::string file = tmp_.file("ampwarden.ini");
    const std::string text =
        "; by hand\n[" + std::string(c.section) + "]\n" + c.key + "=" + c.written + "\n";
    WriteText(file, text);
    const SettingRow* row = FindSetting(c.section, c.key);
    ASSERT_NE(row, nullptr);

    const SettingReading reading =
        InspectSetting(*row, file, (row->flags & kSettingNumberedKey) ? c.key : "");
    EXPECT_EQ(reading.fault, c.fault) << SettingFaultText(reading.fault);
    EXPECT_EQ(reading.line, 3);
    EXPECT_EQ(reading.written, c.written);

    CapturedStderr err;
    const std::string key = (row->flags & kSettingNumberedKey) ? c.key : "";
    EXPECT_EQ(UsedText(ReadSetting(*row, file, key)), c.used);
    EXPECT_EQ(UsedText(ReadSetting(*row, file, key)), c.used);
    const std::string said = err.Text();
    const std::string line = std::string("[") + c.section + "] " + c.key + "=";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said twice:\n" << said;
    EXPECT_NE(said.find(file + " line 3"), std::string::npos) << said;
    EXPECT_NE(
        said.find("the default " + (SettingFallbackText(*row).empty() ? std::string("(empty)")
                                                                      : SettingFallbackText(*row))),
        std::string::npos)
        << said;
    if (row->flags & kSettingSecret) {
        EXPECT_EQ(said.find(c.written), std::string::npos) << "a password in the log";
    } else if (c.written.size() < 100) {
        EXPECT_NE(said.find(c.key + std::string("=") + c.written), std::string::npos) << said;
    }
    EXPECT_EQ(ReadText(file), text) << "the user's file was changed";
}

const BadValue kBadValues[] = {
    {"word_for_a_delay", "CRISIS", "isacfaildelaytime", "banana", SettingFault::kNotANumber, "2"},
    {"negative_delay", "CRISIS", "isacfaildelaytime", "-5", SettingFault::kOutOfRange, "2"},
    {"zero_minutes_would_act_now", "CRISIS", "isacfaildelaytime", "0", SettingFault::kOutOfRange,
     "2"},
    {"delay_beyond_the_dialog", "CRISIS", "isacfaildelaytime", "1000", SettingFault::kOutOfRange,
     "2"},
    {"number_then_text", "CRISIS", "isacfaildelaytime", "12abc", SettingFault::kNotANumber, "2"},
    {"fraction", "CRISIS", "isacfaildelaytime", "2.5", SettingFault::kNotANumber, "2"},
    {"digits_beyond_any_integer", "CRISIS", "ishottime", "99999999999999999999999",
     SettingFault::kOutOfRange, "2"},
    {"switch_that_is_no_switch", "CRISIS", "isacfaildelay", "yes", SettingFault::kNotANumber, "1"},
    {"switch_of_two", "CRISIS", "isoverload", "2", SettingFault::kOutOfRange, "1"},
    {"low_battery_seconds_beyond", "CRISIS", "islowvolttime", "601", SettingFault::kOutOfRange,
     "0"},
    {"unknown_link", "CONFIG", "link", "7", SettingFault::kOutOfRange, "1"},
    {"port_code_between", "CONFIG", "comm", "299", SettingFault::kOutOfRange, "6"},
    {"negative_scan", "WARNING", "scantime", "-5", SettingFault::kOutOfRange, "0"},
    {"no_clients", "NETWORK", "maxclients", "0", SettingFault::kOutOfRange, "1024"},
    {"spaced_ups_name", "NETWORK", "upsname", "my ups", SettingFault::kWrongForm, ""},
    {"spaced_mail_server", "WARNING", "smtpaddr", "mail server", SettingFault::kWrongForm,
     "localhost"},
    {"address_with_a_blank", "CONFIG", "ip", "10.0.0.1 10.0.0.2", SettingFault::kWrongForm,
     "127.0.0.1"},
    {"command_line_too_long", "POWER", "doprogram", std::string(1001, 'x'), SettingFault::kTooLong,
     ""},
    {"password_too_long", "WARNING", "emailpwd", std::string(256, 'p'), SettingFault::kTooLong, ""},
    {"sound_file_in_a_folder", "WARNING", "soundfilevolt", "../../etc/passwd",
     SettingFault::kWrongForm, "utilfail.wav"},
    {"comma_decimal", "Config", "BatVoltMax", "13,8", SettingFault::kNotANumber, "0.000000"},
    {"not_a_number_float", "Config", "BatVoltMax", "nan", SettingFault::kNotANumber, "0.000000"},
    {"hexadecimal_float", "Config", "BatVoltMax", "0x1p4", SettingFault::kNotANumber, "0.000000"},
    {"unknown_backend", "DATABASE", "backend", "oracle", SettingFault::kWrongForm, "sqlite"},
    {"relative_port_device", "PORTS", "COM7", "ttyUSB0", SettingFault::kWrongForm, ""},
    {"console_switch", "SETING", "USB", "on", SettingFault::kNotANumber, "1"},
};

INSTANTIATE_TEST_SUITE_P(Table, SettingValueTest, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

// What is allowed comes back as written: numbers with blanks, a sign or an
// admin's comment after them, the ends of each range, choices in any case.
TEST(SettingValues, AllowedValuesAreTakenAsWritten) {
    struct Good {
        const char* section;
        const char* key;
        const char* written;
        const char* used;
    } cases[] = {
        {"CRISIS", "isacfaildelaytime", "+3", "3"},
        {"CRISIS", "isacfaildelaytime", "5 ; minutes", "5"},
        {"CRISIS", "isacfaildelaytime", "999", "999"},
        {"CRISIS", "islowvolttime", "0", "0"},
        {"CRISIS", "closetype", "2", "2"},  // any value but 0 hibernates
        {"CONFIG", "comm", "301", "301"},
        {"CONFIG", "comm", "302", "302"},
        {"WARNING", "telline", "-1", "-1"},
        {"WARNING", "scantime", "0", "0"},
        {"Config", "BatVoltMax", "27.4 # two batteries", "27.400000"},
        {"DATABASE", "backend", "MariaDB", "MariaDB"},
        {"NETWORK", "upsname", "rack-2.a_b", "rack-2.a_b"},
        {"WARNING", "sendemaill", "UPS alerts <ups@example.org>", "UPS alerts <ups@example.org>"},
    };
    TempDir tmp("settingvalues");
    const std::string file = tmp.file("ampwarden.ini");
    CapturedStderr err;
    for (const Good& c : cases) {
        SCOPED_TRACE(c.key + std::string("=") + c.written);
        WriteText(file, "[" + std::string(c.section) + "]\n" + c.key + "=" + c.written + "\n");
        const SettingReading reading = InspectSetting(*FindSetting(c.section, c.key), file);
        EXPECT_EQ(reading.fault, SettingFault::kNone);
        EXPECT_EQ(UsedText(reading.value), c.used);
    }
    EXPECT_EQ(err.Text(), "");
}

// A settings file that a stranger planted where anyone may write is not the
// admin's: none of its values is used, and the log says why, once.
TEST(SettingValues, AStrangersFileIsNotRead) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    TempDir open("settingvalues");
    ASSERT_EQ(chmod(open.path().c_str(), 01777), 0);
    const std::string file = open.file("ampwarden.ini");
    Stranger stranger([&]() -> std::string {
        WriteText(file, "[POWER]\ndoprogram=/tmp/take-over\n[CRISIS]\nisacfaildelay=0\n");
        return chmod(file.c_str(), 0644) == 0 ? "" : "cannot plant";
    });
    ASSERT_EQ(stranger.said(), "");
    CapturedStderr err;
    EXPECT_EQ(ReadSetting(*FindSetting(kItemDoProgram), file).text, "");
    EXPECT_FALSE(InspectSetting(*FindSetting(kItemIsAcFailDelay), file).present);
    const std::string said = err.Text();
    const std::string line = "settings file " + file + " is not read: its owner (uid 65534)";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

}  // namespace
