// Guards the seven pages of the warning settings as tables: what a snapshot
// shows, which items an edit sends with which closing item, each refusal
// with its message, the ports the modem pages leave out, the rows of the
// UPS type, and the SMS page's "Default" box kept in the settings file.
#include <gtest/gtest.h>

#include <functional>

#include "contracts/items.h"
#include "dialogtestenv.h"
#include "groupfixture.h"
#include "gwconfig/broadcastpagemodel.h"
#include "gwconfig/emailpagemodel.h"
#include "gwconfig/pagerpagemodel.h"
#include "gwconfig/popuppagemodel.h"
#include "gwconfig/smspagemodel.h"
#include "gwconfig/soundpagemodel.h"
#include "gwconfig/telephonepagemodel.h"
#include "ovapi/profile.h"
#include "support/capturedstderr.h"
#include "support/tempdir.h"

namespace {

const bool kInstalled = (DialogTestEnvironment::Install(), true);

using gwtest::Snapshot;
using gwtest::Text;

// --- Pager page ------------------------------------------------------------

// The UPS on COM1 (serial), the GSM modem on COM3 with SMS on through it.
const char* const kPagerSnap =
    "1025=3 1026=1 1090=1 1281=2 1092=1 1350=0 1351=3 "
    "1296=1 1312=11 1328=12 1297=0 1313=13 1329=14";

struct PagerCase {
    const char* name;
    int upsType;
    std::function<void(CPagerPageModel&)> edit;
    const char* sent;
    const char* refusal;
};

class PagerPage : public ::testing::TestWithParam<PagerCase> {};

TEST_P(PagerPage, SendsEveryValueWithItsClosingItem) {
    const PagerCase& c = GetParam();
    CPagerPageModel model(c.upsType, {1, 2, 3, 4});
    model.Load(Snapshot(kPagerSnap));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

const char* const kPagerAll =
    "1090=1 1281=2 1296=1 1297=0 1298=0 1299=0 1300=0 1301=0 1303=0 1304=0 "
    "1312=11 1313=13 1314=0 1315=0 1317=0 1316=0 1318=0 1320=0 "
    "1328=12 1329=14 1330=0 1331=0 1333=0 1332=0 1334=0 1336=0 263=1";

const PagerCase kPagerCases[] = {
    {"unchanged", 0, [](CPagerPageModel&) {}, kPagerAll, ""},
    {"contact_signals_send_all_eight", 1, [](CPagerPageModel&) {}, kPagerAll, ""},
    {"code_typed", 0,
     [](CPagerPageModel& m) {
         m.Rows()[0].code = "4711";
         m.Rows()[4].on = true;  // UPS Fail keeps its flag in isbpoverload
         m.Rows()[4].code = "99";
     },
     "1090=1 1281=2 1296=1 1297=0 1298=0 1299=0 1300=1 1301=0 1303=0 1304=0 "
     "1312=4711 1313=13 1314=0 1315=0 1317=99 1316=0 1318=0 1320=0 "
     "1328=12 1329=14 1330=0 1331=0 1333=0 1332=0 1334=0 1336=0 263=1",
     ""},
    {"negative_code_refused", 0, [](CPagerPageModel& m) { m.Rows()[0].cancel = "-1"; }, "",
     "Please enter an integer between 0 and 2147483647."},
    // A code that cannot be edited (its box is off) goes back as it was.
    {"code_of_unchecked_row_not_checked", 0, [](CPagerPageModel& m) { m.Rows()[1].code = "x"; },
     kPagerAll, ""},
    {"another_port", 0, [](CPagerPageModel& m) { m.Ports().Select(1); },
     "1090=1 1281=4 1296=1 1297=0 1298=0 1299=0 1300=0 1301=0 1303=0 1304=0 "
     "1312=11 1313=13 1314=0 1315=0 1317=0 1316=0 1318=0 1320=0 "
     "1328=12 1329=14 1330=0 1331=0 1333=0 1332=0 1334=0 1336=0 263=1",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Table, PagerPage, ::testing::ValuesIn(kPagerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PagerPageRules, TheUpsAndGsmPortsAreNeverListed) {
    CPagerPageModel model(0, {1, 2, 3, 4});
    model.Load(Snapshot(kPagerSnap));
    EXPECT_EQ(model.Ports().Listed(), (std::vector<int>{2, 4}));
    EXPECT_EQ(model.Ports().Chosen(), 2);
    // The SMS page let go of COM3; entering the page again lists it.
    model.ApplyExclusions(0);
    EXPECT_EQ(model.Ports().Listed(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(model.Ports().Chosen(), 2);
    // The SMS page took COM2: the pager's choice moves to the first left.
    model.ApplyExclusions(2);
    EXPECT_EQ(model.Ports().Listed(), (std::vector<int>{3, 4}));
    EXPECT_EQ(model.Ports().Chosen(), 3);

    // A UPS on USB holds no serial port.
    CPagerPageModel usb(0, {1, 2});
    usb.Load(Snapshot("1025=1 1026=1 1090=0 1281=1"));
    EXPECT_EQ(usb.Ports().Listed(), (std::vector<int>{1, 2}));
    EXPECT_EQ(usb.HeldPort(), 0) << "a disabled page holds no port";
}

TEST(PagerPageRules, EnablingFollowsTheSwitchAndTheRowsFollowTheUpsType) {
    CPagerPageModel model(1, {2});
    model.Load(Snapshot(kPagerSnap));
    int shown = 0;
    for (const auto& row : model.Rows()) {
        shown += model.Shown(row) ? 1 : 0;
    }
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(model.CodesEnabled(model.Rows()[0]));
    EXPECT_FALSE(model.CodesEnabled(model.Rows()[1]));
    model.SetEnabled(false);
    EXPECT_FALSE(model.PortsEnabled());
    EXPECT_FALSE(model.CodesEnabled(model.Rows()[0]));
}

TEST(PagerPageRules, APortOfTheUpsOrNoPortIsRefused) {
    // The list was made before the UPS moved to COM2 (a snapshot that
    // changed under it): saving still refuses the UPS's port.
    CPagerPageModel model(0, {2});
    model.Load(Snapshot("1025=3 1026=1 1090=1 1281=2"));
    model.Load(Snapshot("1025=3 1026=2 1090=1 1281=2"));
    EXPECT_TRUE(model.Ports().Listed().empty());
    EXPECT_EQ(model.Save().refusal, "Choose the port that the pager modem is connected to.");

    CPagerPageModel stale(0, {2});
    stale.Load(Snapshot("1025=3 1026=1 1090=1 1281=2"));
    stale.Load(Snapshot("1025=3 1026=2 1090=1 1281=2"));
    stale.Ports() = CModemPortList({2});
    stale.Ports().Apply(0, 0, 2);
    EXPECT_EQ(stale.Save().refusal, "Communication port has already be used by UPS!");
    stale.SetEnabled(false);
    EXPECT_TRUE(stale.Save().accepted) << "a disabled page holds no port";
}

// --- Broadcast and pop-up pages --------------------------------------------

TEST(BroadcastPage, TheCountShowsOnlyWhileOnAndAlwaysGoesOut) {
    CBroadcastPageModel model;
    model.Load(Snapshot("1093=0 1344=7"));
    EXPECT_EQ(model.times, "1") << "the stored count is read only while the box is on";
    EXPECT_FALSE(model.TimesEnabled());
    EXPECT_EQ(Text(model.Save().groups), "1093=0 1344=1 260=1");

    model.Load(Snapshot("1093=1 1344=7"));
    EXPECT_EQ(model.times, "7");
    model.times = "101";
    EXPECT_EQ(model.Save().refusal, "Please enter an integer between 1 and 100.");
    model.SetEnabled(false);
    EXPECT_EQ(model.times, "1");
    EXPECT_EQ(Text(model.Save().groups), "1093=0 1344=1 260=1");
}

TEST(PopupPage, SavingAlwaysSends) {
    CPopupPageModel model;
    model.Load(Snapshot("1088=1"));
    EXPECT_EQ(Text(model.Save().groups), "1088=1 261=1");
    model.enabled = false;
    EXPECT_EQ(Text(model.Save().groups), "1088=0 261=1");
}

// --- E-mail page -------------------------------------------------------------

struct EmailCase {
    const char* name;
    std::function<void(CEmailPageModel&)> edit;
    const char* sent;
    const char* refusal;
};

class EmailPage : public ::testing::TestWithParam<EmailCase> {};

TEST_P(EmailPage, TheSenderMustBeOneAddressWhileEmailIsOn) {
    const EmailCase& c = GetParam();
    CEmailPageModel model;
    model.Load(
        Snapshot("1091=1 1345=\"127.0.0.1:2525\" 1346=\"ups@example.org\" 1347=1 1348=\"ups\" "
                 "1349=\"s3cret\""));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

const EmailCase kEmailCases[] = {
    {"unchanged", [](CEmailPageModel&) {},
     "1091=1 1345=\"127.0.0.1:2525\" 1346=\"ups@example.org\" 1347=1 1348=\"ups\" "
     "1349=\"s3cret\" 265=1",
     ""},
    {"no_full_stop", [](CEmailPageModel& m) { m.sender = "ups@localhost"; }, "",
     "Email address error!"},
    {"no_at_sign", [](CEmailPageModel& m) { m.sender = "ups.example.org"; }, "",
     "Email address error!"},
    {"two_addresses", [](CEmailPageModel& m) { m.sender = "a@example.org,b@example.org"; }, "",
     "Email address error!"},
    {"header_in_address", [](CEmailPageModel& m) { m.sender = "a@example.org\r\nBcc: x@y.z"; }, "",
     "Email address error!"},
    {"off_takes_any_text",
     [](CEmailPageModel& m) {
         m.enabled = false;
         m.sender = "nobody";
     },
     "1091=0 1345=\"127.0.0.1:2525\" 1346=\"nobody\" 1347=1 1348=\"ups\" 1349=\"s3cret\" 265=1",
     ""},
    {"password_longer_than_stored", [](CEmailPageModel& m) { m.password = std::string(256, 'p'); },
     "", "The password may hold at most 255 bytes."},
};

INSTANTIATE_TEST_SUITE_P(Table, EmailPage, ::testing::ValuesIn(kEmailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmailPageRules, LoginFieldsNeedBothSwitches) {
    CEmailPageModel model;
    model.Load(Snapshot("1091=1 1347=0"));
    EXPECT_TRUE(model.ServerEnabled());
    EXPECT_FALSE(model.LoginEnabled());
    model.auth = true;
    EXPECT_TRUE(model.LoginEnabled());
    model.enabled = false;
    EXPECT_FALSE(model.AuthEnabled());
    EXPECT_FALSE(model.LoginEnabled());
}

// --- SMS page ----------------------------------------------------------------

class SmsPage : public ::testing::Test {
protected:
    TempDir m_dir{"smspage"};
    std::string Ini() const { return m_dir.file("ampwarden.ini"); }
};

TEST_F(SmsPage, SendsTheRouteAndKeepsTheDefaultBoxInTheSettingsFile) {
    CSmsPageModel model({1, 2, 3}, Ini());
    model.Load(Snapshot(
        "1025=3 1026=1 1092=1 1350=0 1351=3 1352=9600 1353=\"+491710000000\" 1090=1 1281=2"));
    EXPECT_EQ(model.Ports().Listed(), (std::vector<int>{3})) << "UPS COM1 and pager COM2 held";
    EXPECT_FALSE(model.centreDefault);
    model.centreDefault = true;
    PageSave save = model.Save();
    ASSERT_TRUE(save.accepted) << save.refusal;
    EXPECT_EQ(Text(save.groups),
              "1350=0 1092=1 1352=9600 1360=0 1361=\"\" 1363=\"\" 1362=\"\" 1364=\"\" 1367=\"\" "
              "1366=\"\" 1365=\"\" 1353=\"\" 1351=3 264=1");
    EXPECT_EQ(OvGetProfileInt("WARNING", "SMSCenterDefault", -1, Ini().c_str()), 1);

    // Opened again, the box reads as it was left.
    CSmsPageModel again({1, 2, 3}, Ini());
    again.Load(Snapshot("1092=1"));
    EXPECT_TRUE(again.centreDefault);
    EXPECT_FALSE(again.CentreEnabled());
}

TEST_F(SmsPage, EnablingFollowsTheSwitchTheRouteAndTheDialUpBox) {
    CSmsPageModel model({}, Ini());
    model.Load(Snapshot("1092=0"));
    EXPECT_FALSE(model.ModeEnabled());
    EXPECT_FALSE(model.ModemEnabled());
    EXPECT_FALSE(model.InternetEnabled());
    model.enabled = true;
    EXPECT_TRUE(model.ModemEnabled());
    EXPECT_TRUE(model.CentreEnabled());
    EXPECT_FALSE(model.InternetEnabled());
    model.mode = CSmsPageModel::kModeInternet;
    EXPECT_FALSE(model.ModemEnabled());
    EXPECT_TRUE(model.InternetEnabled());
    EXPECT_FALSE(model.DialEnabled());
    model.autoDial = true;
    EXPECT_TRUE(model.DialEnabled());
    EXPECT_TRUE(model.TestEnabled());
}

struct SmsRefusal {
    const char* name;
    const char* snapshot;
    std::function<void(CSmsPageModel&)> edit;
    const char* refusal;
};

class SmsPageRefusal : public ::testing::TestWithParam<SmsRefusal> {};

TEST_P(SmsPageRefusal, SaysWhy) {
    const SmsRefusal& c = GetParam();
    CSmsPageModel model({1, 2, 3});
    model.Load(Snapshot(c.snapshot));
    c.edit(model);
    EXPECT_EQ(model.Save().refusal, c.refusal);
}

const SmsRefusal kSmsRefusals[] = {
    {"gsm_port_of_the_ups", "1025=3 1026=3 1092=1 1350=0 1351=3",
     [](CSmsPageModel& m) {
         m.Ports() = CModemPortList({3});
         m.Ports().Apply(0, 0, 3);
     },
     "Communication port has already be used by UPS!"},
    {"no_gsm_port", "1025=3 1026=1 1092=1 1350=0 1351=1",
     [](CSmsPageModel& m) { m.Ports() = CModemPortList(); },
     "Choose the port that the GSM modem is connected to."},
    {"baud_out_of_range", "1092=1 1350=1", [](CSmsPageModel& m) { m.baud = "10000001"; },
     "Please enter an integer between 1 and 10000000."},
    {"centre_with_modem_commands", "1092=1 1350=0 1351=2",
     [](CSmsPageModel& m) { m.centre = "+4917;ATH"; },
     "The SMS centre number may hold only the digits 0 to 9, * and #, with a + in front, at "
     "most 20 of them."},
    {"gateway_longer_than_stored", "1092=1 1350=1",
     [](CSmsPageModel& m) { m.gateway = "https://" + std::string(993, 'g'); },
     "The SMS gateway address may hold at most 1000 bytes."},
};

INSTANTIATE_TEST_SUITE_P(Table, SmsPageRefusal, ::testing::ValuesIn(kSmsRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sound and telephone pages -----------------------------------------------

TEST(SoundPage, UpsTypeOneHasFourRowsAndOnlyTheirFilesAreSent) {
    CSoundPageModel model(1);
    model.Load(Snapshot("1089=1 1376=2"));
    ASSERT_EQ(model.Files().Rows().size(), 4u);
    EXPECT_EQ(model.Files().Rows()[0].file, "batlowfaile.wav");
    EXPECT_EQ(model.Files().Rows()[2].file, "utilfail.wav");
    EXPECT_EQ(Text(model.Save().groups), "1089=1 1376=2 262=1") << "no file changed";
    model.Files().SetFile(2, "siren.wav");
    EXPECT_EQ(Text(model.Save().groups),
              "1089=1 1376=2 1378=\"batlowfaile.wav\" 1394=\"batlowsucce.wav\" "
              "1377=\"siren.wav\" 1393=\"utilsucce.wav\" 262=1");

    CSoundPageModel measuring(0);
    measuring.Load(Snapshot("1089=1"));
    EXPECT_EQ(measuring.Files().Rows().size(), 18u);
}

TEST(SoundPage, TheCountIsCheckedAndUncheckingPutsItBackToOne) {
    CSoundPageModel model(0);
    model.Load(Snapshot("1089=1 1376=0"));
    EXPECT_TRUE(model.Save().accepted) << "0 plays nothing, and is a choice";
    model.times = "101";
    EXPECT_EQ(model.Save().refusal, "Please enter an integer between 0 and 100.");
    model.SetEnabled(false);
    EXPECT_EQ(model.times, "1");
    EXPECT_FALSE(model.ListEnabled());
}

TEST(TelephonePage, SendsOnlyWhatChanged) {
    CapturedStderr log;
    CTelephonePageModel model(0);
    model.Load(Snapshot("1094=0 1408=1"));
    EXPECT_TRUE(model.Save().groups.empty()) << "nothing changed, nothing sent";
    model.SetModems({{"Voice One", 4}, {"Voice Two", 12}});
    EXPECT_EQ(model.Selected(), 1) << "the stored position";
    EXPECT_TRUE(model.Save().groups.empty());
    model.Select(0);
    model.enabled = true;
    EXPECT_EQ(Text(model.Save().groups), "1094=1 1408=0 266=1");
    model.Files().SetFile(0, "callme.wav");
    const std::string sent = Text(model.Save().groups);
    EXPECT_EQ(sent.rfind("1094=1 1408=0 1410=\"callme.wav\" 1426=\"batlowsucce.wav\" ", 0), 0u)
        << sent;
    EXPECT_EQ(sent.substr(sent.size() - 6), " 266=1") << "all eighteen files, then the closing";
    const std::string written = log.Text();
    EXPECT_NE(written.find("m_cltModem MODEM:Voice One;Port COM4"), std::string::npos) << written;
    EXPECT_NE(written.find("m_cltModem MODEM:Voice Two;Port COM12"), std::string::npos);
}

TEST(TelephonePage, WithoutModemsTheLineGoesAsNoneWhenChosen) {
    CTelephonePageModel model(1);
    model.Load(Snapshot("1094=1 1408=2"));
    model.SetModems({});
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_TRUE(model.Save().groups.empty());
    model.SetModems({{"Only", 3}});
    model.Select(0);
    model.Select(-1);
    EXPECT_EQ(Text(model.Save().groups), "1408=-1 266=1");
    EXPECT_EQ(model.Files().Rows().size(), 4u);
}

}  // namespace
