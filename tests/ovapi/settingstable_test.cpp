// Guards the settings table: every key with its default, item and type, the
// default file section by section in one replacement, the write-back lists of
// each closing item, the read cuts, case-insensitive reading of
// hand-written files, and completing a file that lacks keys.
#include "ovapi/settingstable.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/items.h"
#include "ovapi/profile.h"
#include "support/tempdir.h"

namespace {

using T = SettingType;

class SettingsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.path();
        dir_.pop_back();  // as a program directory is usually written, without the '/'
        file_ = dir_ + "/ampwarden.ini";
    }

    void WriteFile(const std::string& text) { WriteText(file_, text); }
    std::string FileText() const { return ReadText(file_); }

    TempDir tmp_{"settings"};
    std::string dir_;
    std::string file_;
};

// The settings file as the system defines it, in file order: section, key,
// value written at creation (nullptr: none), item (0: none), item type.
struct Expected {
    const char* section;
    const char* key;
    const char* def;
    UINT item;
    SettingType type;
};

const Expected kExpected[] = {
    {"CONFIG", "link", "1", 1025, T::kInt},
    {"CONFIG", "comm", "6", 1026, T::kInt},
    {"CONFIG", "com", "1", 1030, T::kInt},
    {"CONFIG", "baud", "2400", 1027, T::kInt},
    {"CONFIG", "ip", "127.0.0.1", 1028, T::kString},
    {"CONFIG", "usb", "1", 1029, T::kInt},
    {"CONFIG", "language", "0", 1554, T::kInt},
    {"CONFIG", "netport", "3493", 1037, T::kInt},
    {"CONFIG", "isnetcontrol", "0", 1031, T::kInt},
    {"CONFIG", "netver", "", 1032, T::kString},
    {"CONFIG", "loadver", "", 1033, T::kString},
    {"CONFIG", "isstarpm", "0", 1024, T::kInt},
    {"CONFIG", "functiontype", "1", 1557, T::kInt},
    {"CONFIG", "soundpath", "sound", 0, T::kString},
    {"CONFIG", "voicepath", "voice", 0, T::kString},
    {"CONFIG", "batteryminutes", "0", 1038, T::kInt},
    {"Config", "BatVoltMax", nullptr, 1117, T::kFloat},
    {"POWER", "Issavefile", "0", 1050, T::kUInt},
    {"POWER", "iscloseups", "0", 1107, T::kUInt},
    {"POWER", "iscloseupstime", "2", 1043, T::kUInt},
    {"POWER", "isshowcase", "0", 1051, T::kInt},
    {"POWER", "doprogram", "", 1052, T::kString},
    {"POWER", "proovertime", nullptr, 0, T::kInt},
    {"POWER", "systemshutdowntime", "120", 0, T::kInt},
    {"POWER", "monitorwait", "15", 0, T::kInt},
    {"SIGNAL", "volpolarity", "0", 1034, T::kUInt},
    {"SIGNAL", "batpolarity", "0", 1035, T::kUInt},
    {"SIGNAL", "powerpolarity", "1", 1036, T::kUInt},
    {"CRISIS", "closetype", "0", 1104, T::kUInt},
    {"CRISIS", "islowvolt", "1", 1105, T::kUInt},
    {"CRISIS", "isacfaildelay", "1", 1106, T::kUInt},
    {"CRISIS", "ispowerpc", "0", 1108, T::kUInt},
    {"CRISIS", "isbypass", "0", 1109, T::kUInt},
    {"CRISIS", "ishot", "0", 1110, T::kUInt},
    {"CRISIS", "isoverload", "1", 1111, T::kUInt},
    {"CRISIS", "isfailure", "0", 1112, T::kUInt},
    {"CRISIS", "iscommstop", "0", 1113, T::kUInt},
    {"CRISIS", "islowvolttime", "0", 1041, T::kUInt},
    {"CRISIS", "isacfaildelaytime", "2", 1042, T::kUInt},
    {"CRISIS", "ispowerpctime", "2", 1044, T::kUInt},
    {"CRISIS", "isbypasstime", "2", 1045, T::kUInt},
    {"CRISIS", "ishottime", "2", 1046, T::kUInt},
    {"CRISIS", "isoverloadtime", "2", 1047, T::kUInt},
    {"CRISIS", "isfailuretime", "2", 1048, T::kUInt},
    {"CRISIS", "iscommstoptime", "2", 1049, T::kUInt},
    {"CRISIS", "isbattemp", nullptr, 1114, T::kUInt},
    {"CRISIS", "isbattempper", nullptr, 1115, T::kUInt},
    {"CRISIS", "isbattemptime", nullptr, 1116, T::kUInt},
    {"CRISIS", "isruntime", "0", 1118, T::kUInt},
    {"CRISIS", "isruntimemin", "5", 1119, T::kUInt},
    {"CRISIS", "isruntimetime", "1", 1120, T::kUInt},
    {"WARNING", "iswindow", "1", 1088, T::kUInt},
    {"WARNING", "issound", "1", 1089, T::kUInt},
    {"WARNING", "isbp", "0", 1090, T::kUInt},
    {"WARNING", "isemail", "0", 1091, T::kUInt},
    {"WARNING", "Issms", "0", 1092, T::kUInt},
    {"WARNING", "isbroadcast", "0", 1093, T::kUInt},
    {"WARNING", "istel", "0", 1094, T::kUInt},
    {"WARNING", "bpcom", "2", 1281, T::kUInt},
    {"WARNING", "isbpvolt", "0", 1296, T::kUInt},
    {"WARNING", "isbpbat", "0", 1297, T::kUInt},
    {"WARNING", "isbpbypass", "0", 1298, T::kUInt},
    {"WARNING", "isbphot", "0", 1299, T::kUInt},
    {"WARNING", "isbpoverload", "0", 1300, T::kUInt},
    {"WARNING", "isbpfailure", "0", 1301, T::kUInt},
    {"WARNING", "isbpcommstop", "0", 1302, T::kUInt},
    {"WARNING", "isbppower", "0", 1303, T::kUInt},
    {"WARNING", "isbptest", "0", 1304, T::kUInt},
    {"WARNING", "bpvolt", "0", 1312, T::kUInt},
    {"WARNING", "bpbat", "0", 1313, T::kUInt},
    {"WARNING", "bpbypass", "0", 1314, T::kUInt},
    {"WARNING", "bphot", "0", 1315, T::kUInt},
    {"WARNING", "bpoverload", "0", 1316, T::kUInt},
    {"WARNING", "bpfailure", "0", 1317, T::kUInt},
    {"WARNING", "bpcommstop", "0", 1318, T::kUInt},
    {"WARNING", "bppower", "0", 1319, T::kUInt},
    {"WARNING", "bptest", "0", 1320, T::kUInt},
    {"WARNING", "bpvoltcancel", "0", 1328, T::kUInt},
    {"WARNING", "bpbatcancel", "0", 1329, T::kUInt},
    {"WARNING", "bpbypasscancel", "0", 1330, T::kUInt},
    {"WARNING", "bphotcancel", "0", 1331, T::kUInt},
    {"WARNING", "bpoverloadcancel", "0", 1332, T::kUInt},
    {"WARNING", "bpfailurecancel", "0", 1333, T::kUInt},
    {"WARNING", "bpcommstopcancel", "0", 1334, T::kUInt},
    {"WARNING", "bppowercancel", "0", 1335, T::kUInt},
    {"WARNING", "bptestcancel", "0", 1336, T::kUInt},
    {"WARNING", "broadcastnum", "1", 1344, T::kInt},
    {"WARNING", "smtpaddr", "localhost", 1345, T::kString},
    {"WARNING", "sendemaill", "", 1346, T::kString},
    {"WARNING", "isattestation", "1", 1347, T::kInt},
    {"WARNING", "emailuser", "", 1348, T::kString},
    {"WARNING", "emailpwd", "", 1349, T::kString},
    {"WARNING", "issmsmode", "0", 1350, T::kInt},
    {"WARNING", "mobilecom", "3", 1351, T::kInt},
    {"WARNING", "combaud", "9600", 1352, T::kInt},
    {"WARNING", "notecenter", "+8613800250000", 1353, T::kString},
    {"WARNING", "islinknet", "0", 1360, T::kInt},
    {"WARNING", "dialtel", "", 1361, T::kString},
    {"WARNING", "dialuser", "", 1362, T::kString},
    {"WARNING", "dialpass", "", 1363, T::kString},
    {"WARNING", "url", "", 1364, T::kString},
    {"WARNING", "urluser", "", 1365, T::kString},
    {"WARNING", "urlpass", "", 1366, T::kString},
    {"WARNING", "urlext", "", 1367, T::kString},
    {"WARNING", "sounddegree", "1", 1376, T::kInt},
    {"WARNING", "soundfilevolt", "utilfail.wav", 1377, T::kString},
    {"WARNING", "soundfilebat", "batlowfaile.wav", 1378, T::kString},
    {"WARNING", "soundfilebypass", "bypass.wav", 1379, T::kString},
    {"WARNING", "soundfilehot", "tempfaile.wav", 1380, T::kString},
    {"WARNING", "soundoverload", "overload.wav", 1381, T::kString},
    {"WARNING", "soundfilefailure", "upsfailed.wav", 1382, T::kString},
    {"WARNING", "soundfilecommstop", "disconnect.wav", 1383, T::kString},
    {"WARNING", "soundfilepower", "closeups.wav", 1384, T::kString},
    {"WARNING", "soundfiletest", "testing.wav", 1385, T::kString},
    {"WARNING", "soundfilevoltc", "utilsucce.wav", 1393, T::kString},
    {"WARNING", "soundfilebatc", "batlowsucce.wav", 1394, T::kString},
    {"WARNING", "soundfilebypassc", "nobypass.wav", 1395, T::kString},
    {"WARNING", "soundfilehotc", "tempsucce.wav", 1396, T::kString},
    {"WARNING", "soundoverloadc", "nooverload.wav", 1397, T::kString},
    {"WARNING", "soundfilefailurec", "upssucce.wav", 1398, T::kString},
    {"WARNING", "soundfilecommstopc", "connect.wav", 1399, T::kString},
    {"WARNING", "soundfilepowerc", "nocloseups.wav", 1400, T::kString},
    {"WARNING", "soundfiletestc", "testover.wav", 1401, T::kString},
    {"WARNING", "telline", "-1", 1408, T::kInt},
    {"WARNING", "telfilevolt", "utilfail.wav", 1409, T::kString},
    {"WARNING", "telfilebat", "batlowfaile.wav", 1410, T::kString},
    {"WARNING", "telfilebypass", "bypass.wav", 1411, T::kString},
    {"WARNING", "telfilehot", "tempfaile.wav", 1412, T::kString},
    {"WARNING", "teloverload", "overload.wav", 1413, T::kString},
    {"WARNING", "telfilefailure", "upsfailed.wav", 1414, T::kString},
    {"WARNING", "telfilecommstop", "disconnect.wav", 1415, T::kString},
    {"WARNING", "telfilepower", "closeups.wav", 1416, T::kString},
    {"WARNING", "telfiletest", "testing.wav", 1417, T::kString},
    {"WARNING", "telfilevoltc", "utilsucce.wav", 1425, T::kString},
    {"WARNING", "telfilebatc", "batlowsucce.wav", 1426, T::kString},
    {"WARNING", "telfilebypassc", "nobypass.wav", 1427, T::kString},
    {"WARNING", "telfilehotc", "tempsucce.wav", 1428, T::kString},
    {"WARNING", "teloverloadc", "nooverload.wav", 1429, T::kString},
    {"WARNING", "telfilefailurec", "upssucce.wav", 1430, T::kString},
    {"WARNING", "telfilecommstopc", "connect.wav", 1431, T::kString},
    {"WARNING", "telfilepowerc", "nocloseups.wav", 1432, T::kString},
    {"WARNING", "telfiletestc", "testover.wav", 1433, T::kString},
    {"WARNING", "idletime", "30", 1542, T::kUInt},
    {"WARNING", "scantime", "0", 1555, T::kUInt},
    {"WARNING", "commstopdegree", "2", 1556, T::kUInt},
    {"WARNING", "SMSCenterDefault", nullptr, 0, T::kInt},
    {"WARNING", "netmsgport", "8260", 0, T::kInt},
    {"WARNING", "netmsgbroadcast", "255.255.255.255", 0, T::kString},
    {"WARNING", "sounddevice", "default", 0, T::kString},
    {"WARNING", "sendtimeout", "30", 0, T::kInt},
    {"WARNING", "warninterval", "60", 0, T::kInt},
    {"WARNING", "cafile", "", 0, T::kString},
    {"WARNING", "commandtimeout", "30", 0, T::kInt},
    {"RECORD", "isaffair", "1", kItemRecordEvents, T::kInt},
    {"RECORD", "isrecord", "0", 1544, T::kInt},
    {"RECORD", "affairmax", "200", 1545, T::kUInt},
    {"RECORD", "recordmax", "200", 1546, T::kUInt},
    {"RECORD", "recordspace", "5", 1547, T::kUInt},
    {"RECORD", "recorddate", "7", 1553, T::kUInt},
    {"ABOUT", "version", nullptr, 0, T::kString},
    {"ABOUT", "CompanyName", nullptr, 0, T::kString},
    {"ABOUT", "CompanyEmail", nullptr, 0, T::kString},
    {"ABOUT", "Email", nullptr, 0, T::kString},
    {"ABOUT", "CompanyService", nullptr, 0, T::kString},
    {"ABOUT", "Copyright", nullptr, 0, T::kString},
    {"ABOUT", "Technic", nullptr, 0, T::kString},
    {"SETING", "AUTO", nullptr, 0, T::kInt},
    {"SETING", "USB", nullptr, 0, T::kInt},
    {"SETING", "COM", nullptr, 0, T::kInt},
    {"SETING", "AutoRemote", nullptr, 0, T::kInt},
    {"SETING", "USBRemote", nullptr, 0, T::kInt},
    {"SETING", "COMRemote", nullptr, 0, T::kInt},
    {"view", "IsviewUpsSetting", nullptr, 0, T::kInt},
    {"CONFIG", "upstype", nullptr, 0, T::kInt},
    {"NETWORK", "listen", nullptr, kItemNetListen, T::kString},
    {"NETWORK", "anonymous", nullptr, 0, T::kInt},
    {"NETWORK", "instcmd", nullptr, 0, T::kInt},
    {"NETWORK", "maxclients", nullptr, 0, T::kInt},
    {"NETWORK", "maxperaddress", nullptr, 0, T::kInt},
    {"NETWORK", "logintimeout", nullptr, 0, T::kInt},
    {"NETWORK", "faildelay", nullptr, 0, T::kInt},
    {"NETWORK", "faildelaymax", nullptr, 0, T::kInt},
    {"NETWORK", "blockafter", nullptr, 0, T::kInt},
    {"NETWORK", "blocktime", nullptr, 0, T::kInt},
    {"NETWORK", "upsname", nullptr, 0, T::kString},
    {"NETWORK", "broadcast", nullptr, 0, T::kString},
    {"NETWORK", "username", nullptr, 0, T::kString},
    {"NETWORK", "usersfile", nullptr, 0, T::kString},
    {"NETWORK", "certfile", nullptr, kItemNetCertFile, T::kString},
    {"NETWORK", "keyfile", nullptr, kItemNetKeyFile, T::kString},
    {"NETWORK", "remotetls", nullptr, kItemNetRemoteTls, T::kInt},
    {"NETWORK", "remotecafile", nullptr, kItemNetRemoteCaFile, T::kString},
    {"NETWORK", "remotecertname", nullptr, kItemNetRemoteCertName, T::kString},
    {"DATABASE", "backend", nullptr, 0, T::kString},
    {"DATABASE", "name", nullptr, 0, T::kString},
    {"DATABASE", "host", nullptr, 0, T::kString},
    {"DATABASE", "port", nullptr, 0, T::kInt},
    {"DATABASE", "user", nullptr, 0, T::kString},
    {"DATABASE", "password", nullptr, 0, T::kString},
    {"DATABASE", "journal", nullptr, 0, T::kString},
    {"PORTS", "COM", nullptr, 0, T::kString},
    {"MQTT", "broker", nullptr, 0, T::kString},
    {"MQTT", "clientid", nullptr, 0, T::kString},
    {"MQTT", "user", nullptr, 0, T::kString},
    {"MQTT", "password", nullptr, 0, T::kString},
    {"MQTT", "cafile", nullptr, 0, T::kString},
    {"MQTT", "prefix", nullptr, 0, T::kString},
    {"MQTT", "discovery", nullptr, 0, T::kInt},
    {"MQTT", "discoveryprefix", nullptr, 0, T::kString},
    {"MQTT", "commands", nullptr, 0, T::kInt},
    {"MQTT", "commandclients", nullptr, 0, T::kString},
    {"METRICS", "listen", nullptr, 0, T::kString},
};

TEST_F(SettingsTableTest, EveryKeyIsInTheTableWithItsSpellingItemAndType) {
    ASSERT_EQ(SettingsTable().size(), std::size(kExpected));
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        const Expected& e = kExpected[i];
        const SettingRow& row = SettingsTable()[i];
        SCOPED_TRACE(e.key);
        EXPECT_STREQ(row.section, e.section);
        EXPECT_STREQ(row.key, e.key);
        if (e.def == nullptr) {
            EXPECT_EQ(row.defaultText, nullptr);
        } else {
            EXPECT_STREQ(row.defaultText, e.def);
        }
        EXPECT_EQ(row.item, e.item);
        EXPECT_EQ(row.type, e.type);
        const bool numbered = (row.flags & kSettingNumberedKey) != 0;
        EXPECT_EQ(FindSetting(e.section, numbered ? std::string(e.key) + "7" : e.key), &row);
        if (e.item != 0) {
            EXPECT_EQ(FindSetting(e.item), &row);
        } else {
            EXPECT_NE(row.handle, SettingKey::kNone);
            EXPECT_EQ(FindSetting(row.handle), &row);
        }
    }
    std::set<UINT> items;
    for (const SettingRow& row : SettingsTable()) {
        if (row.item != 0) {
            EXPECT_TRUE(items.insert(row.item).second) << row.item;
        }
    }
    EXPECT_EQ(FindSetting(UINT{0}), nullptr);
    EXPECT_EQ(FindSetting(SettingKey::kNone), nullptr);
}

TEST_F(SettingsTableTest, RowFlagsMarkWhoWritesAKey) {
    for (SettingKey k :
         {SettingKey::kSetingAuto, SettingKey::kSetingComRemote, SettingKey::kViewIsViewUpsSetting,
          SettingKey::kSmsCenterDefault, SettingKey::kUpsType}) {
        EXPECT_TRUE(FindSetting(k)->flags & kSettingNotWrittenByService);
    }
    EXPECT_TRUE(FindSetting(SettingKey::kVersion)->flags & kSettingReadOnly);
    EXPECT_EQ(FindSetting(kItemLink)->flags, 0u);
}

TEST_F(SettingsTableTest, OverloadKeysKeepTheirShortSpelling) {
    EXPECT_STREQ(FindSetting(kItemSoundOverload)->key, "soundoverload");
    EXPECT_STREQ(FindSetting(kItemSoundOverloadC)->key, "soundoverloadc");
    EXPECT_STREQ(FindSetting(kItemTelOverload)->key, "teloverload");
    EXPECT_STREQ(FindSetting(kItemTelOverloadC)->key, "teloverloadc");
    EXPECT_EQ(FindSetting("WARNING", "soundfileoverload"), nullptr);
    EXPECT_EQ(FindSetting("WARNING", "telfileoverload"), nullptr);
}

// The default file, read back line by line: exactly the keys with a default,
// each section once, in the system's order.
TEST_F(SettingsTableTest, DefaultsAreWrittenSectionBySectionInOrderAndReadBack) {
    ASSERT_EQ(WriteDefaultSettings(file_), 1);

    std::vector<std::string> expected;
    std::string section;
    for (const Expected& e : kExpected) {
        if (e.def == nullptr) {
            continue;
        }
        if (section != e.section) {
            section = e.section;
            expected.push_back("[" + section + "]");
        }
        expected.push_back(std::string(e.key) + "=" + e.def);
    }
    std::vector<std::string> lines;
    std::istringstream in(FileText());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, expected);

    for (const Expected& e : kExpected) {
        if (e.def == nullptr) {
            continue;
        }
        SCOPED_TRACE(e.key);
        const SettingValue v = ReadSetting(*FindSetting(e.section, e.key), file_);
        EXPECT_EQ(v.type, e.type);
        if (e.type == T::kString) {
            EXPECT_EQ(v.text, e.def);
        } else {
            EXPECT_EQ(v.number, std::stoi(e.def));
        }
    }
    EXPECT_EQ(ReadSetting(*FindSetting(kItemTelLine), file_).number, -1);
}

// A crash or power cut while the defaults are written must not leave a file
// that has the first sections only: the file exists then, so the defaults are
// never written again, and the missing CRISIS keys read as 0 (no shutdown on
// mains failure). The new file therefore appears whole, in one rename.
TEST_F(SettingsTableTest, DefaultsAppearInTheFileAtOnce) {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_EQ(WriteDefaultSettings(file_), 1);
    int replacements = 0;
    alignas(inotify_event) char events[16384];
    for (ssize_t n; (n = read(watch, events, sizeof(events))) > 0;) {
        for (char* p = events; p < events + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->len > 0 && std::string(e->name) == kSettingsFileName) {
                ++replacements;  // renamed into place, or written in place
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemIsAcFailDelay), file_).number, 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemRecordDate), file_).number, 7);
}

TEST_F(SettingsTableTest, DefaultsOverwriteTheirKeysAndKeepOtherLines) {
    WriteFile("; kept\n[ports]\nCOM7=/dev/ttyUSB0\n[CONFIG]\nlink=2\n");
    ASSERT_EQ(WriteDefaultSettings(file_), 1);
    EXPECT_EQ(OvProfileValue("PORTS", "COM7", "", file_), "/dev/ttyUSB0");
    EXPECT_NE(FileText().find("; kept"), std::string::npos);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemLink), file_).number, 1);

    EXPECT_EQ(WriteDefaultSettings(dir_ + "/missing/dir/ampwarden.ini"), 0);
}

// The lines of a text, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A file that exists but lacks keys (written by hand with only [PORTS], or
// holding only the key the dialogs write) is completed at start: every key
// with a default that it lacks is added, once, and every line it holds stays
// byte for byte, in its order.
TEST_F(SettingsTableTest, CompletingAddsTheMissingDefaultsAndKeepsTheUsersLines) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"ports only", "; by hand\r\n[PORTS]\r\nCOM7=/dev/ttyUSB0\r\n"},
        {"dialog key only", "[WARNING]\nSMSCenterDefault=1\n"},
        {"no line end at the end", "[ports]\nCOM9=/dev/pts/3"},
        {"user values spelled otherwise",
         "[crisis]\nISACFAILDELAY = 0 ; off\n\n[Config]\nLINK=2\n[RECORD]\n"},
    };
    static const char* const kSections[] = {"CONFIG", "POWER",   "SIGNAL",
                                            "CRISIS", "WARNING", "RECORD"};
    const std::string original = dir_ + "/original.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        WriteText(original, c.text);
        ASSERT_EQ(CompleteSettings(file_), 1);

        const std::vector<std::string> before = Lines(c.text);
        const std::vector<std::string> after = Lines(FileText());
        size_t next = 0;
        for (const std::string& line : after) {
            next += next < before.size() && line == before[next] ? 1 : 0;
        }
        EXPECT_EQ(next, before.size()) << "a line of the user's changed or moved:\n" << FileText();

        size_t added = 0;
        for (const SettingRow& row : SettingsTable()) {
            if (row.defaultText == nullptr) {
                continue;
            }
            SCOPED_TRACE(row.key);
            if (OvProfileHasKey(row.section, row.key, original)) {
                EXPECT_EQ(OvProfileValue(row.section, row.key, "", file_),
                          OvProfileValue(row.section, row.key, "", original));
            } else {
                ++added;
                // An existing file gets what it ran with where a default changed.
                EXPECT_EQ(OvProfileValue(row.section, row.key, "?", file_),
                          row.earlierDefault != nullptr ? row.earlierDefault : row.defaultText);
            }
        }
        for (const char* section : kSections) {
            std::string header = std::string("[") + section + "]";
            bool had = false;
            for (const std::string& line : before) {
                had = had || strncasecmp(line.c_str(), header.c_str(), header.size()) == 0;
            }
            added += had ? 0 : 1;
        }
        EXPECT_EQ(after.size(), before.size() + added) << "a key was added twice";
    }

    // What the shutdown depends on reads as switched on again.
    WriteFile("[PORTS]\nCOM7=/dev/ttyUSB0\n");
    ASSERT_EQ(CompleteSettings(file_), 1);
    for (UINT item : {kItemIsAcFailDelay, kItemIsOverload, kItemIsWindow, kItemLink}) {
        EXPECT_EQ(ReadSetting(*FindSetting(item), file_).number, 1) << item;
    }
    WriteFile("[WARNING]\nSMSCenterDefault=1\n");
    ASSERT_EQ(CompleteSettings(file_), 1);
    EXPECT_EQ(ReadSetting(*FindSetting(SettingKey::kSmsCenterDefault), file_).number, 1);
    for (UINT item : {kItemIsAcFailDelay, kItemIsOverload, kItemIsWindow, kItemLink}) {
        EXPECT_EQ(ReadSetting(*FindSetting(item), file_).number, 1) << item;
    }
}

// A default changed for new installations (NUT's port 3493, continuous
// polling) leaves an
// existing installation on what it ran with, whether its file names the key
// or not.
TEST_F(SettingsTableTest, AChangedDefaultIsANewFilesOnly) {
    ASSERT_EQ(CompleteSettings(file_), 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemNetPort), file_).number, 3493);
    WriteFile("[CONFIG]\nlink=1\n");
    ASSERT_EQ(CompleteSettings(file_), 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemNetPort), file_).number, 8259);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemScanTime), file_).number, 2);
    WriteFile("[CONFIG]\nnetport=9000\n");
    ASSERT_EQ(CompleteSettings(file_), 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemNetPort), file_).number, 9000);
    // A new file polls continuously.
    ASSERT_EQ(WriteDefaultSettings(dir_ + "/new.ini"), 1);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemScanTime), dir_ + "/new.ini").number, 0);
}

TEST_F(SettingsTableTest, CompletingAMissingFileWritesTheDefaultsAndAWholeFileNotAtAll) {
    ASSERT_EQ(CompleteSettings(file_), 1);
    const std::string completed = FileText();
    ASSERT_EQ(WriteDefaultSettings(dir_ + "/defaults.ini"), 1);
    EXPECT_EQ(completed, ReadText(dir_ + "/defaults.ini"));

    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    ASSERT_EQ(CompleteSettings(file_), 1);
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a file that lacks nothing was replaced";
    EXPECT_EQ(FileText(), completed);

    EXPECT_EQ(CompleteSettings(dir_ + "/missing/dir/ampwarden.ini"), 0);
}

// Keys in the system's writing order; the table is the oracle.
struct WriteBack {
    UINT command;
    const char* section;
    std::vector<std::string> keys;
};

std::vector<std::string> Nine(const std::string& prefix, const std::string& overload,
                              const std::string& suffix) {
    std::vector<std::string> keys;
    for (const char* c :
         {"volt", "bat", "bypass", "hot", "", "failure", "commstop", "power", "test"}) {
        keys.push_back(*c ? prefix + c + suffix : overload + suffix);
    }
    return keys;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST_F(SettingsTableTest, EachClosingItemWritesItsKeysInOrder) {
    const WriteBack cases[] = {
        {257, "CONFIG", {"link", "com", "comm", "ip", "isnetcontrol", "netver", "loadver"}},
        {260, "WARNING", {"isbroadcast", "broadcastnum"}},
        {261, "WARNING", {"iswindow"}},
        {262, "WARNING",
         Join({{"issound", "sounddegree"},
               Nine("soundfile", "soundoverload", ""),
               Nine("soundfile", "soundoverload", "c")})},
        {263, "WARNING",
         Join({{"isbp", "bpcom"},
               Nine("isbp", "isbpoverload", ""),
               Nine("bp", "bpoverload", ""),
               Nine("bp", "bpoverload", "cancel")})},
        {264,
         "WARNING",
         {"Issms", "issmsmode", "islinknet", "mobilecom", "combaud", "notecenter", "dialtel",
          "dialuser", "dialpass", "url", "urluser", "urlpass", "urlext"}},
        {265,
         "WARNING",
         {"isemail", "isattestation", "smtpaddr", "sendemaill", "emailuser", "emailpwd"}},
        {266, "WARNING",
         Join({{"istel", "telline"},
               Nine("telfile", "teloverload", ""),
               Nine("telfile", "teloverload", "c")})},
        {267, "POWER", {"Issavefile", "iscloseups", "iscloseupstime", "isshowcase", "doprogram"}},
        {268, "CRISIS", {"closetype",      "islowvolt",     "isacfaildelay",     "ispowerpc",
                         "isbypass",       "ishot",         "isoverload",        "isfailure",
                         "iscommstop",     "islowvolttime", "isacfaildelaytime", "ispowerpctime",
                         "isbypasstime",   "ishottime",     "isoverloadtime",    "isfailuretime",
                         "iscommstoptime", "isbattemp",     "isbattempper",      "isbattemptime",
                         "isruntime",      "isruntimemin",  "isruntimetime"}},
        {269, "SIGNAL", {"volpolarity", "batpolarity", "powerpolarity"}},
        {270, "RECORD", {"isrecord", "recordspace", "isaffair", "recorddate"}},
        {273,
         "NETWORK",
         {"listen", "certfile", "keyfile", "remotetls", "remotecafile", "remotecertname"}},
        {1024, "CONFIG", {"isstarpm"}},
    };
    std::size_t written = 0;
    for (const WriteBack& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> keys;
        for (const SettingRow* row : WriteBackSettings(c.command)) {
            EXPECT_STREQ(row->section, c.section);
            EXPECT_EQ(row->writeBack, c.command);
            keys.push_back(row->key);
        }
        EXPECT_EQ(keys, c.keys);
        written += keys.size();
    }
    // No other key is written back, and no other id writes anything.
    std::size_t rowsWithCommand = 0;
    for (const SettingRow& row : SettingsTable()) {
        rowsWithCommand += row.writeBack != 0 ? 1 : 0;
    }
    EXPECT_EQ(rowsWithCommand, written);
    for (UINT id : {0u, 256u, 258u, 259u, 271u, 272u, 1025u, 1544u, 2048u}) {
        EXPECT_TRUE(WriteBackSettings(id).empty()) << id;
    }
}

// Strings are read whole up to their row's length (at least 255 bytes: an
// address or a command line cut short names another one); a longer value
// is not used at all, and the row's default is.
TEST_F(SettingsTableTest, StringsAreReadWholeUpToTheirLimit) {
    struct Case {
        UINT item;
        std::string stored;
        std::string expected;
    } cases[] = {
        {kItemDoProgram, std::string(60, 'x'), std::string(60, 'x')},
        {kItemDoProgram, "/usr/local/sbin/save-the-databases --all --timeout 90 --log /var/log/x",
         "/usr/local/sbin/save-the-databases --all --timeout 90 --log /var/log/x"},
        {kItemSendEmaill, "ups-alerts@datacenter.example.org", "ups-alerts@datacenter.example.org"},
        {kItemSmtpAddr, "smtps://mail.datacenter.example.org:465",
         "smtps://mail.datacenter.example.org:465"},
        {kItemEmailPwd, std::string(255, 'p'), std::string(255, 'p')},
        {kItemEmailPwd, std::string(256, 'p'), ""},
        {kItemSmtpAddr, std::string(256, 'h'), "localhost"},
        {kItemSoundOverload, std::string(70, 's'), std::string(70, 's')},
        {kItemUrl, std::string(1000, 'w'), std::string(1000, 'w')},
        {kItemUrl, std::string(1001, 'w'), ""},
    };
    for (const Case& c : cases) {
        const SettingRow& row = *FindSetting(c.item);
        SCOPED_TRACE(row.key + std::string(" ") + std::to_string(c.stored.size()));
        ASSERT_EQ(OvWriteProfileString(row.section, row.key, c.stored.c_str(), file_.c_str()), 1);
        EXPECT_EQ(ReadSetting(row, file_).text, c.expected);
    }
}

TEST_F(SettingsTableTest, HandWrittenFilesReadWithoutRegardToCase) {
    WriteFile(
        "[power]\nISSAVEFILE=1\n"
        "[config]\nbatvoltmax= 13.75\nIP=10.1.2.3\n"
        "[Warning]\nTELLINE=-1\n[ports]\ncom7=/dev/ttyUSB0\n");
    EXPECT_EQ(ReadSetting(*FindSetting(kItemIsSaveFile), file_).UInt(), 1u);
    EXPECT_FLOAT_EQ(ReadSetting(*FindSetting(kItemBatVoltMax), file_).real, 13.75f);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemIp), file_).text, "10.1.2.3");
    EXPECT_EQ(ReadSetting(*FindSetting(kItemTelLine), file_).number, -1);
    EXPECT_NE(FindSetting("power", "ISSAVEFILE"), nullptr);
    const SettingRow& ports = *FindSetting(SettingKey::kPortDevice);
    EXPECT_EQ(FindSetting("Ports", "COM7"), &ports);
    EXPECT_EQ(ReadSetting(ports, file_, NumberedKey(ports, 7)).text, "/dev/ttyUSB0");
    EXPECT_EQ(ReadSetting(ports, file_, NumberedKey(ports, 8)).text, "");
    for (const char* notAPort : {"COM", "COM0", "COM07", "COMx", "COM7a"}) {
        EXPECT_EQ(FindSetting("PORTS", notAPort), nullptr) << notAPort;
    }
}

// A missing key reads as 0 or empty, except where the row names a read
// default (the console's own keys and the media folders).
TEST_F(SettingsTableTest, MissingValuesReadAsZeroOrTheReadDefault) {
    WriteFile("[SIGNAL]\nvolpolarity=\n");
    EXPECT_EQ(ReadSetting(*FindSetting(kItemLink), file_).number, 0);  // not its default 1
    EXPECT_EQ(ReadSetting(*FindSetting(kItemVolPolarity), file_).number, 0);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemBatVoltMax), file_).real, 0.0f);
    EXPECT_EQ(ReadSetting(*FindSetting(kItemSmtpAddr), file_).text, "");
    EXPECT_EQ(ReadSetting(*FindSetting(SettingKey::kSoundPath), file_).text, "sound");
    EXPECT_EQ(ReadSetting(*FindSetting(SettingKey::kVoicePath), file_).text, "voice");
    const std::pair<SettingKey, int> readDefaults[] = {
        {SettingKey::kSetingAuto, 0},
        {SettingKey::kSetingUsb, 1},
        {SettingKey::kSetingCom, 0},
        {SettingKey::kSetingAutoRemote, 1},
        {SettingKey::kSetingUsbRemote, 1},
        {SettingKey::kSetingComRemote, 1},
        {SettingKey::kViewIsViewUpsSetting, 1},
        {SettingKey::kSmsCenterDefault, 0},
        {SettingKey::kNetMsgPort, 8260},
        {SettingKey::kSendTimeout, 30},
        {SettingKey::kSystemShutdownTime, 120},
        {SettingKey::kMonitorWait, 15},
        {SettingKey::kNetMaxClients, 1024},
    };
    for (auto [key, value] : readDefaults) {
        EXPECT_EQ(ReadSetting(*FindSetting(key), file_).number, value) << FindSetting(key)->key;
    }
    EXPECT_EQ(ReadSetting(*FindSetting(SettingKey::kProOverTime), dir_ + "/none.ini").number, 0);
}

TEST_F(SettingsTableTest, SettingsFileLivesInTheProgramDirectory) {
    const char* old = getenv("AMPWARDEN_HOME");
    const std::string saved = old ? old : "";
    setenv("AMPWARDEN_HOME", dir_.c_str(), 1);
    EXPECT_EQ(SettingsFilePath(), dir_ + "/ampwarden.ini");
    if (old) {
        setenv("AMPWARDEN_HOME", saved.c_str(), 1);
    } else {
        unsetenv("AMPWARDEN_HOME");
    }
}

}  // namespace
