// Guards the base page's rules as a table: what a snapshot shows (link
// choice, the port list without the modems' ports, the authorization rule),
// which groups an edit sends (nothing for no change, 1024 alone, 1025 and
// 257 without 1026 when leaving the remote UPS, the port rules by the
// stored link kind; the remote link's TLS in a group of its own), each
// refusal with its message, the link test's request and the cancel rule.
#include "gwconfig/basepagemodel.h"

#include <gtest/gtest.h>

#include <functional>

#include "contracts/items.h"
#include "groupfixture.h"

namespace {

using gwtest::Snapshot;
using gwtest::Text;

BasePageFacts AllPorts() {
    BasePageFacts facts;
    facts.offerAuto = true;
    facts.offerUsb = true;
    facts.offerCom = true;
    facts.serialPorts = {1, 2, 3, 4};
    return facts;
}

// A local serial link on COM3 with remote monitoring off.
const char* const kLocal =
    "1024=0 1025=3 1026=3 1028=\"192.168.0.5\" 1031=0 1032=\"pw\" 1033=\"code\"";
const char* const kRemote =
    "1024=0 1025=2 1026=3 1028=\"192.168.0.5\" 1031=0 1032=\"pw\" 1033=\"code\"";
const char* const kUsb = "1024=0 1025=1 1026=301 1028=\"127.0.0.1\" 1031=1 1032=\"\" 1033=\"c\"";

int IndexOf(const CBasePageModel& m, int code) {
    for (std::size_t i = 0; i < m.Ports().size(); ++i) {
        if (m.Ports()[i].code == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct SaveCase {
    const char* name;
    const char* snapshot;
    std::function<void(CBasePageModel&)> edit;
    const char* sent;  // groups, "|" between them
};

class BaseSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(BaseSave, SendsOnlyWhatChanged) {
    const SaveCase& c = GetParam();
    CBasePageModel model(AllPorts());
    model.Load(Snapshot(c.snapshot));
    c.edit(model);
    PageSave save = model.Save();
    ASSERT_TRUE(save.accepted) << save.refusal;
    EXPECT_EQ(Text(save.groups), c.sent);
}

const SaveCase kSaveCases[] = {
    {"nothing_changed", kLocal, [](CBasePageModel&) {}, ""},
    {"remote_unchanged", kRemote, [](CBasePageModel&) {}, ""},
    {"only_logon_start", kLocal, [](CBasePageModel& m) { m.autoStart = true; }, "1024=1"},
    {"remote_to_local_sends_no_port", kRemote,
     [](CBasePageModel& m) {
         m.SetRemote(false);
         m.Select(IndexOf(m, 3));
     },
     "1025=3 257=1"},
    {"serial_to_other_serial", kLocal, [](CBasePageModel& m) { m.Select(IndexOf(m, 4)); },
     "1026=4 1025=3 257=1"},
    {"serial_to_usb_is_link_one", kLocal, [](CBasePageModel& m) { m.Select(IndexOf(m, 301)); },
     "1026=301 1025=1 257=1"},
    {"usb_to_serial", kUsb, [](CBasePageModel& m) { m.Select(IndexOf(m, 2)); },
     "1026=2 1025=3 257=1"},
    {"usb_to_auto", kUsb, [](CBasePageModel& m) { m.Select(IndexOf(m, 300)); },
     "1026=300 1025=3 257=1"},
    {"usb_stays_usb", kUsb, [](CBasePageModel& m) { m.Select(IndexOf(m, 301)); }, ""},
    {"usb_to_usb_hid", kUsb, [](CBasePageModel& m) { m.Select(IndexOf(m, 302)); },
     "1026=302 1025=3 257=1"},
    {"serial_to_usb_hid", kLocal, [](CBasePageModel& m) { m.Select(IndexOf(m, 302)); },
     "1026=302 1025=3 257=1"},
    {"monitoring_switched_on", kLocal, [](CBasePageModel& m) { m.SetAuthChecked(true); },
     "1031=1 1025=3 257=1"},
    {"code_changed", kLocal, [](CBasePageModel& m) { m.authCode = "other"; },
     "1033=\"other\" 1025=3 257=1"},
    {"local_to_remote_sends_password_and_address", kLocal,
     [](CBasePageModel& m) {
         m.SetRemote(true);
         m.address = "10.0.0.7";
     },
     "1032=\"pw\" 1028=\"10.0.0.7\" 1025=2 257=1"},
    {"remote_password_changed", kRemote, [](CBasePageModel& m) { m.password = "new"; },
     "1032=\"new\" 1025=2 257=1"},
    {"address_written_plainly", kRemote, [](CBasePageModel& m) { m.address = " 010.000.000.009 "; },
     "1028=\"10.0.0.9\" 1025=2 257=1"},
    {"logon_start_goes_first_and_alone", kLocal,
     [](CBasePageModel& m) {
         m.autoStart = true;
         m.Select(IndexOf(m, 4));
     },
     "1024=1 | 1026=4 1025=3 257=1"},
    // The remote link's TLS lives in [NETWORK]: a group of its own, after
    // the link's, closed by 273; a local UPS sends none of it.
    {"remote_tls_switched_on", kRemote,
     [](CBasePageModel& m) {
         m.SetRemoteTls(true);
         m.caFile = "/etc/ampwarden/ca.pem";
     },
     "1843=1 1844=\"/etc/ampwarden/ca.pem\" 273=1"},
    {"remote_tls_with_the_new_server", kRemote,
     [](CBasePageModel& m) {
         m.address = "10.0.0.9";
         m.certName = "ups.example.org";
     },
     "1028=\"10.0.0.9\" 1025=2 257=1 | 1845=\"ups.example.org\" 273=1"},
    {"remote_tls_switched_off", "1025=2 1028=\"192.168.0.5\" 1843=1 1844=\"/ca.pem\"",
     [](CBasePageModel& m) { m.SetRemoteTls(false); }, "1843=0 273=1"},
    {"tls_of_a_local_ups_not_sent", kLocal,
     [](CBasePageModel& m) {
         m.SetRemoteTls(true);
         m.caFile = "relative.pem";
     },
     ""},
    // The stored port is not offered (COM6 with serial ports not listed):
    // the port stays as it is rather than being sent as nothing.
    {"stored_port_not_offered", "1025=3 1026=6", [](CBasePageModel& m) { m.Select(-1); }, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, BaseSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasePageLoad, ShowsTheSnapshotWithoutTheModemsPorts) {
    CBasePageModel model(AllPorts());
    // SMS through the GSM modem on COM2, pager on COM4.
    model.Load(Snapshot(std::string(kLocal) + " 1092=1 1350=0 1351=2 1090=1 1281=4"));
    std::vector<std::string> texts;
    for (const PortEntry& e : model.Ports()) {
        texts.push_back(e.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"AUTO", "USB", "USB HID", "COM1", "COM3"}));
    EXPECT_FALSE(model.Remote());
    EXPECT_EQ(model.SelectedCode(), 3);
    EXPECT_EQ(model.GsmModemPort(), 2);
    EXPECT_EQ(model.PagerModemPort(), 4);

    // SMS over HTTP and the pager off hold no port.
    model.Load(Snapshot(std::string(kLocal) + " 1092=1 1350=1 1351=2 1090=0 1281=4"));
    EXPECT_EQ(model.Ports().size(), 7u);
    EXPECT_FALSE(model.GsmModemPort().has_value());
    EXPECT_FALSE(model.PagerModemPort().has_value());
}

TEST(BasePageLoad, TheSettingsFileDecidesWhichPortsAreOffered) {
    BasePageFacts facts;  // the defaults: USB only
    facts.serialPorts = {1, 2};
    CBasePageModel model(facts);
    model.Load(Snapshot(kLocal));
    ASSERT_EQ(model.Ports().size(), 2u);
    EXPECT_EQ(model.Ports()[0], (PortEntry{301, "USB"}));
    EXPECT_EQ(model.Ports()[1], (PortEntry{302, "USB HID"}));
    EXPECT_EQ(model.Selected(), -1);  // COM3 is stored but not offered
}

TEST(BasePageLoad, RemoteSelectsTheFirstEntryAndEnablesItsControls) {
    CBasePageModel model(AllPorts());
    model.Load(Snapshot(kRemote));
    EXPECT_TRUE(model.Remote());
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_EQ(model.address, "192.168.0.5");
    EXPECT_TRUE(model.AddressEnabled());
    EXPECT_TRUE(model.PasswordEnabled());
    EXPECT_TRUE(model.SearchEnabled());
    EXPECT_FALSE(model.TestEnabled());
    EXPECT_FALSE(model.AuthEnabled());
    EXPECT_FALSE(model.AuthCodeEnabled());
    model.SetRemote(false);
    EXPECT_FALSE(model.AddressEnabled());
    EXPECT_TRUE(model.TestEnabled());
}

TEST(BasePageLoad, MonitoringIsOfferedOnlyWhereTheSettingsAllowIt) {
    BasePageFacts facts = AllPorts();
    facts.comRemote = false;
    CBasePageModel model(facts);
    model.Load(Snapshot("1025=3 1026=3 1031=1"));
    // Not allowed on a serial port: off and locked, so saving switches it off.
    EXPECT_FALSE(model.AuthEnabled());
    EXPECT_FALSE(model.AuthChecked());
    model.SetAuthChecked(true);
    EXPECT_FALSE(model.AuthChecked());
    EXPECT_EQ(Text(model.Save().groups), "1031=0 1025=3 257=1");
    // On USB it is allowed again and follows the box.
    model.Select(IndexOf(model, 301));
    EXPECT_TRUE(model.AuthEnabled());
    EXPECT_FALSE(model.AuthCodeEnabled());
    model.SetAuthChecked(true);
    EXPECT_TRUE(model.AuthCodeEnabled());
}

TEST(BasePageLoad, AnEmptySnapshotShowsTheSettingsFileDefaults) {
    CBasePageModel model(AllPorts());
    model.Load(CSettingsSnapshot());
    EXPECT_FALSE(model.Remote());
    EXPECT_EQ(model.address, "127.0.0.1");
    EXPECT_FALSE(model.AuthChecked());
    EXPECT_FALSE(model.autoStart);
    EXPECT_TRUE(model.Save().groups.empty());
}

struct RefusalCase {
    const char* name;
    const char* snapshot;
    std::function<void(CBasePageModel&)> edit;
    const char* message;
};

class BaseRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BaseRefusal, RefusesWithItsMessageAndSendsNothing) {
    const RefusalCase& c = GetParam();
    CBasePageModel model(AllPorts());
    model.Load(Snapshot(c.snapshot));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_FALSE(save.accepted);
    EXPECT_EQ(save.refusal, c.message);
    EXPECT_TRUE(save.groups.empty());
}

const char* const kBadAddress =
    "The IP address is Invalid! Enter four numbers from 0 to 255 separated by dots.";

const RefusalCase kRefusals[] = {
    {"address_with_letters", kRemote, [](CBasePageModel& m) { m.address = "192.168.0.a"; },
     kBadAddress},
    {"address_of_five_parts", kRemote, [](CBasePageModel& m) { m.address = "1.2.3.4.5"; },
     kBadAddress},
    {"address_of_three_parts", kRemote, [](CBasePageModel& m) { m.address = "1.2.3"; },
     kBadAddress},
    {"address_part_over_255", kRemote, [](CBasePageModel& m) { m.address = "1.2.3.256"; },
     kBadAddress},
    {"address_empty", kRemote, [](CBasePageModel& m) { m.address = ""; }, kBadAddress},
    {"address_zero", kRemote, [](CBasePageModel& m) { m.address = "0.0.0.0"; }, kBadAddress},
    {"password_longer_than_stored", kRemote,
     [](CBasePageModel& m) { m.password = std::string(26, 'p'); },
     "The password of the remote UPS may hold at most 25 bytes."},
    {"code_with_line_break", kLocal, [](CBasePageModel& m) { m.authCode = "a\nb"; },
     "The authorization code cannot hold a line break."},
    {"relative_authorities_file", kRemote, [](CBasePageModel& m) { m.caFile = "ca.pem"; },
     "The authorities file must be a full path, beginning with /."},
    {"certificate_name_with_a_blank", kRemote,
     [](CBasePageModel& m) { m.certName = "ups example"; },
     "The certificate name cannot hold a blank."},
    // A pager modem that was given the USB code: that port is the modem's.
    {"port_held_by_pager_modem", "1025=3 1026=3 1090=1 1281=301",
     [](CBasePageModel& m) { m.Select(IndexOf(m, 301)); },
     "Communication port has already be used by modem!"},
    {"port_held_by_gsm_modem", "1025=3 1026=3 1092=1 1350=0 1351=300",
     [](CBasePageModel& m) { m.Select(IndexOf(m, 300)); },
     "Communication port has already be used by GSM modem"},
};

INSTANTIATE_TEST_SUITE_P(Table, BaseRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasePageLinkTest, AsksForTheChosenPortAndCancelTakesTheStoredLinkBack) {
    CBasePageModel model(AllPorts());
    model.Load(Snapshot(kLocal));
    EXPECT_FALSE(model.CancelGroup().has_value());
    std::string message;
    // USB is tested as code 5; the result starts as "not connected".
    model.Select(IndexOf(model, 301));
    EXPECT_EQ(Text(*model.TestRequest(&message)), "776=1 771=5");
    model.Select(IndexOf(model, 3));
    EXPECT_EQ(Text(*model.TestRequest(&message)), "776=1 771=3");
    model.TestStarted();
    ASSERT_TRUE(model.CancelGroup().has_value());
    EXPECT_EQ(Text(*model.CancelGroup()), "257=1");
    // Without a port there is nothing to test.
    model.Select(-1);
    EXPECT_FALSE(model.TestRequest(&message).has_value());
    EXPECT_EQ(message, "Choose the port that the UPS is connected to.");
}

TEST(BasePageLinkTest, WarnsWhenTheChosenPortIsAModemsPort) {
    CBasePageModel model(AllPorts());
    model.Load(Snapshot("1025=3 1026=3 1090=1 1281=301"));
    model.Select(IndexOf(model, 3));
    EXPECT_EQ(model.PortWarning(), "");
    model.Select(IndexOf(model, 301));
    EXPECT_EQ(model.PortWarning(), "Communication port has already be used!");
}

}  // namespace
