// Guards the shutdown, crisis, polarity, history and UPS server pages as
// tables: what a snapshot shows, which items an edit sends with which
// closing item, the range and form checks with their messages, and the
// values the pages put back themselves (a delay clamped for the UPS, an
// interval reset on unchecking).
#include <gtest/gtest.h>

#include <functional>

#include "contracts/items.h"
#include "groupfixture.h"
#include "gwconfig/crisispagemodel.h"
#include "gwconfig/historypagemodel.h"
#include "gwconfig/networkpagemodel.h"
#include "gwconfig/polaritypagemodel.h"
#include "gwconfig/shutdownpagemodel.h"

namespace {

using gwtest::Snapshot;
using gwtest::Text;

// --- Shutdown page -------------------------------------------------------

const char* const kPower = "1050=0 1107=1 1043=30 1051=0 1052=\"\"";

struct ShutdownCase {
    const char* name;
    std::function<void(CShutdownPageModel&)> edit;
    const char* sent;     // when accepted
    const char* refusal;  // when refused
};

class ShutdownPage : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(ShutdownPage, SendsTheChangesWithTheDelayTheUpsCanUse) {
    const ShutdownCase& c = GetParam();
    CShutdownPageModel model;
    model.Load(Snapshot(kPower));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

const ShutdownCase kShutdownCases[] = {
    {"nothing_changed", [](CShutdownPageModel&) {}, "", ""},
    {"delay_10_goes_as_30", [](CShutdownPageModel& m) { m.delay = "10"; }, "", ""},
    {"delay_60", [](CShutdownPageModel& m) { m.delay = "60"; }, "1043=60 267=1", ""},
    {"delay_120_goes_as_90", [](CShutdownPageModel& m) { m.delay = "120"; }, "1043=90 267=1", ""},
    {"delay_4000_refused", [](CShutdownPageModel& m) { m.delay = "4000"; }, "",
     "Please enter an integer between 1 and 3600."},
    {"delay_letters_refused", [](CShutdownPageModel& m) { m.delay = "12s"; }, "",
     "Please enter an integer between 1 and 3600."},
    {"delay_empty_refused", [](CShutdownPageModel& m) { m.delay = ""; }, "",
     "Please enter an integer between 1 and 3600."},
    {"one_box_one_item", [](CShutdownPageModel& m) { m.saveFiles = true; }, "1050=1 267=1", ""},
    {"turning_off_resets_the_delay", [](CShutdownPageModel& m) { m.SetTurnOffUps(false); },
     "1107=0 267=1", ""},
    {"program", [](CShutdownPageModel& m) { m.program = "/usr/local/bin/save-all --now"; },
     "1052=\"/usr/local/bin/save-all --now\" 267=1", ""},
    {"program_longer_than_stored",
     [](CShutdownPageModel& m) { m.program = "/" + std::string(1000, 'x'); }, "",
     "The command line may hold at most 1000 bytes."},
};

INSTANTIATE_TEST_SUITE_P(Table, ShutdownPage, ::testing::ValuesIn(kShutdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShutdownPageRules, TheDelayTakesInputOnlyWhileTheUpsIsTurnedOff) {
    CShutdownPageModel model;
    model.Load(Snapshot(kPower));
    EXPECT_TRUE(model.DelayEnabled());
    EXPECT_EQ(model.delay, "30");
    model.SetTurnOffUps(false);
    EXPECT_FALSE(model.DelayEnabled());
    EXPECT_EQ(model.delay, "1");
}

// --- Crisis page ---------------------------------------------------------

const char* const kCrisis =
    "1104=0 1106=1 1042=2 1105=0 1041=2 1114=0 1115=50 1116=2 "
    "1108=0 1044=2 1109=0 1045=2 1110=0 1046=2 1111=1 1047=2 1112=0 1048=2 1113=0 1049=2";

struct CrisisCase {
    const char* name;
    int upsType;
    std::function<void(CCrisisPageModel&)> edit;
    const char* sent;
    const char* refusal;
};

class CrisisPage : public ::testing::TestWithParam<CrisisCase> {};

TEST_P(CrisisPage, AlwaysSendsItsGroup) {
    const CrisisCase& c = GetParam();
    CCrisisPageModel model(c.upsType);
    model.Load(Snapshot(kCrisis));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

using K = CCrisisPageModel::RowKind;

const CrisisCase kCrisisCases[] = {
    {"signals_unchanged", 1, [](CCrisisPageModel&) {}, "1104=0 1106=1 1105=0 1114=0 268=1", ""},
    {"signals_minutes_changed", 1, [](CCrisisPageModel& m) { m.RowOf(K::kAcFailure).delay = "5"; },
     "1104=0 1106=1 1042=5 1105=0 1114=0 268=1", ""},
    {"signals_sleep", 1, [](CCrisisPageModel& m) { m.action = 1; },
     "1104=1 1106=1 1105=0 1114=0 268=1", ""},
    {"measuring_sends_the_rows_of_its_type", 0, [](CCrisisPageModel&) {},
     "1108=0 1113=0 1110=0 1111=1 1047=2 1109=0 1112=0 1118=0 1104=0 1106=1 1105=0 1114=0 268=1",
     ""},
    {"measuring_row_switched_on", 0,
     [](CCrisisPageModel& m) {
         m.RowOf(K::kDisconnect).on = true;
         m.RowOf(K::kDisconnect).delay = "7";
     },
     "1108=0 1113=1 1049=7 1110=0 1111=1 1047=2 1109=0 1112=0 1118=0 1104=0 1106=1 1105=0 1114=0 "
     "268=1",
     ""},
    // The runtime row: a shutdown at once when 8 minutes are left.
    {"measuring_runtime_on", 0,
     [](CCrisisPageModel& m) {
         m.RowOf(K::kRuntimeLow).on = true;
         m.RowOf(K::kRuntimeLow).threshold = "8";
         m.RowOf(K::kRuntimeLow).delay = "0";
     },
     "1108=0 1113=0 1110=0 1111=1 1047=2 1109=0 1112=0 1118=1 1120=0 1119=8 1104=0 1106=1 1105=0 "
     "1114=0 268=1",
     ""},
    {"runtime_minutes_zero_refused", 0,
     [](CCrisisPageModel& m) {
         m.RowOf(K::kRuntimeLow).on = true;
         m.RowOf(K::kRuntimeLow).threshold = "0";
     },
     "", "Please enter an integer between 1 and 999."},
    {"mains_minutes_zero_refused", 1,
     [](CCrisisPageModel& m) { m.RowOf(K::kAcFailure).delay = "0"; }, "",
     "Please enter an integer between 1 and 999."},
    {"mains_minutes_1000_refused", 1,
     [](CCrisisPageModel& m) { m.RowOf(K::kAcFailure).delay = "1000"; }, "",
     "Please enter an integer between 1 and 999."},
    // A switch that is off does not check the delay it would use.
    {"unchecked_row_not_checked", 1,
     [](CCrisisPageModel& m) {
         m.RowOf(K::kAcFailure).on = false;
         m.RowOf(K::kAcFailure).delay = "abc";
     },
     "1104=0 1106=0 1105=0 1114=0 268=1", ""},
    {"measuring_row_out_of_range", 0,
     [](CCrisisPageModel& m) {
         m.RowOf(K::kOverheat).on = true;
         m.RowOf(K::kOverheat).delay = "-3";
     },
     "", "Please enter an integer between 1 and 999."},
};

INSTANTIATE_TEST_SUITE_P(Table, CrisisPage, ::testing::ValuesIn(kCrisisCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrisisPageRules, HiddenRowsAndLockedDelaysFollowTheUpsType) {
    CCrisisPageModel signals(1);
    signals.Load(Snapshot(kCrisis));
    EXPECT_TRUE(signals.Shown(signals.RowOf(K::kAcFailure)));
    EXPECT_TRUE(signals.Shown(signals.RowOf(K::kBatteryLow)));
    EXPECT_FALSE(signals.Shown(signals.RowOf(K::kOverload)));
    EXPECT_FALSE(signals.Shown(signals.RowOf(K::kCapacity)));
    // The battery-low delay is shown but never takes input.
    signals.RowOf(K::kBatteryLow).on = true;
    EXPECT_FALSE(signals.DelayEnabled(signals.RowOf(K::kBatteryLow)));
    EXPECT_TRUE(signals.DelayEnabled(signals.RowOf(K::kAcFailure)));
    signals.RowOf(K::kAcFailure).on = false;
    EXPECT_FALSE(signals.DelayEnabled(signals.RowOf(K::kAcFailure)));

    CCrisisPageModel measuring(0);
    measuring.Load(Snapshot(kCrisis));
    EXPECT_TRUE(measuring.Shown(measuring.RowOf(K::kOverload)));
    EXPECT_TRUE(measuring.RowOf(K::kOverload).on);
    EXPECT_FALSE(measuring.Shown(measuring.RowOf(K::kCapacity)));
}

TEST(CrisisPageRules, RefusedMainsMinutesArePutBackToOne) {
    CCrisisPageModel model(1);
    model.Load(Snapshot(kCrisis));
    model.RowOf(K::kAcFailure).delay = "1000";
    EXPECT_FALSE(model.Save().accepted);
    EXPECT_EQ(model.RowOf(K::kAcFailure).delay, "1");
}

TEST(CrisisPageRules, AnEmptySnapshotGivesThePagesDefaults) {
    CCrisisPageModel model(1);
    model.Load(CSettingsSnapshot());
    EXPECT_EQ(model.capacityPercent, 50);
    EXPECT_EQ(model.RowOf(K::kCapacity).delay, "2");
    EXPECT_EQ(model.RowOf(K::kBatteryLow).delay, "1");
    EXPECT_EQ(model.RowOf(K::kAcFailure).delay, "0");
    EXPECT_EQ(Text(model.Save().groups), "1104=0 1106=0 1105=0 1114=0 268=1");
}

TEST(CrisisPageRules, TheHiddenCapacityRowGoesBackAsStored) {
    CCrisisPageModel model(1);
    model.Load(Snapshot("1114=1 1115=30 1116=4"));
    EXPECT_EQ(Text(model.Save().groups), "1104=0 1106=0 1105=0 1114=1 1115=30 1116=4 268=1");
}

// --- Polarity page -------------------------------------------------------

TEST(PolarityPage, SendsEachChangedLineAndNothingWithoutAChange) {
    CPolarityPageModel model;
    model.Load(Snapshot("1034=0 1035=0 1036=1"));
    EXPECT_EQ(Text(model.Save().groups), "");
    model.Lines()[1].selected = 1;
    EXPECT_EQ(Text(model.Save().groups), "1035=1 269=1");
    // A stored value that is neither level selects nothing and stays.
    model.Load(Snapshot("1034=7 1035=0 1036=1"));
    EXPECT_EQ(model.Lines()[0].selected, -1);
    EXPECT_EQ(Text(model.Save().groups), "");
    EXPECT_TRUE(CPolarityPageModel::Enabled(false));
    EXPECT_FALSE(CPolarityPageModel::Enabled(true));
}

// --- History page --------------------------------------------------------

struct HistoryCase {
    const char* name;
    const char* snapshot;
    std::function<void(CHistoryPageModel&)> edit;
    const char* sent;
    const char* refusal;
};

class HistoryPage : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryPage, AlwaysSendsTheIntervalInMinutesAndTheDaysKept) {
    const HistoryCase& c = GetParam();
    CHistoryPageModel model;
    model.Load(Snapshot(c.snapshot));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

const HistoryCase kHistoryCases[] = {
    {"unchanged_off", "1544=0 1547=5 1553=30", [](CHistoryPageModel&) {},
     "1544=0 1547=5 1553=30 270=1", ""},
    {"switched_on_every_minute", "1544=0 1547=5",
     [](CHistoryPageModel& m) {
         m.SetRecord(true);
         m.interval = "1";
     },
     "1544=1 1547=1 1553=7 270=1", ""},
    {"unchecking_puts_ten", "1544=1 1547=5", [](CHistoryPageModel& m) { m.SetRecord(false); },
     "1544=0 1547=10 1553=7 270=1", ""},
    {"ten_hours", "1544=1 1547=5", [](CHistoryPageModel& m) { m.interval = "600"; },
     "1544=1 1547=600 1553=7 270=1", ""},
    {"beyond_ten_hours", "1544=1 1547=5", [](CHistoryPageModel& m) { m.interval = "601"; }, "",
     "Please enter an integer between 1 and 600."},
    {"zero_minutes", "1544=1 1547=5", [](CHistoryPageModel& m) { m.interval = "0"; }, "",
     "Please enter an integer between 1 and 600."},
    // Off, a stored interval the recorder cannot use goes back as ten.
    {"off_with_unusable_interval", "1544=0 1547=0", [](CHistoryPageModel&) {},
     "1544=0 1547=10 1553=7 270=1", ""},
    {"empty_snapshot", "", [](CHistoryPageModel&) {}, "1544=0 1547=1 1553=7 270=1", ""},
    // The days the history is kept: a month for the longest view, for ever,
    // and what the recorder cannot take.
    {"kept_a_month", "1544=1 1547=5 1553=7", [](CHistoryPageModel& m) { m.keepDays = "30"; },
     "1544=1 1547=5 1553=30 270=1", ""},
    {"kept_for_ever", "1544=1 1547=5", [](CHistoryPageModel& m) { m.keepDays = "0"; },
     "1544=1 1547=5 1553=0 270=1", ""},
    {"kept_negative", "1544=1 1547=5", [](CHistoryPageModel& m) { m.keepDays = "-1"; }, "",
     "Please enter an integer between 0 and 36500."},
    {"kept_beyond_a_century", "1544=1 1547=5", [](CHistoryPageModel& m) { m.keepDays = "36501"; },
     "", "Please enter an integer between 0 and 36500."},
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryPage, ::testing::ValuesIn(kHistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- UPS server page -----------------------------------------------------

const char* const kServer =
    "1840=\"0.0.0.0\" 1841=\"/etc/ampwarden/server.pem\" 1842=\"/etc/ampwarden/server.key\"";

struct NetworkCase {
    const char* name;
    const char* snapshot;
    std::function<void(CNetworkPageModel&)> edit;
    const char* sent;
    const char* refusal;
};

class NetworkPage : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkPage, SendsWhatChangedWhenTheServerCanUseIt) {
    const NetworkCase& c = GetParam();
    CNetworkPageModel model;
    model.Load(Snapshot(c.snapshot));
    c.edit(model);
    PageSave save = model.Save();
    EXPECT_EQ(save.refusal, c.refusal);
    EXPECT_EQ(Text(save.groups), c.sent);
}

const char* const kBadListen =
    "Enter the addresses to listen on as IPv4 or IPv6 addresses, each once, separated by blanks "
    "or commas (127.0.0.1 ::1); 0.0.0.0 is every IPv4 address, :: every IPv6 one.";

const NetworkCase kNetworkCases[] = {
    {"unchanged", kServer, [](CNetworkPageModel&) {}, "", ""},
    // A file without the key listens on every IPv4 address, and shows so.
    {"empty_snapshot_unchanged", "", [](CNetworkPageModel&) {}, "", ""},
    {"both_families", kServer, [](CNetworkPageModel& m) { m.listen = "127.0.0.1, ::1"; },
     "1840=\"127.0.0.1, ::1\" 273=1", ""},
    {"every_address_of_both", "", [](CNetworkPageModel& m) { m.listen = "0.0.0.0 ::"; },
     "1840=\"0.0.0.0 ::\" 273=1", ""},
    {"a_host_name", kServer, [](CNetworkPageModel& m) { m.listen = "localhost"; }, "", kBadListen},
    {"an_address_twice", kServer, [](CNetworkPageModel& m) { m.listen = "::1 0:0:0:0:0:0:0:1"; },
     "", kBadListen},
    {"no_address", kServer, [](CNetworkPageModel& m) { m.listen = " , "; }, "", kBadListen},
    {"a_part_over_255", kServer, [](CNetworkPageModel& m) { m.listen = "10.0.0.256"; }, "",
     kBadListen},
    {"a_port_given", kServer, [](CNetworkPageModel& m) { m.listen = "127.0.0.1:3493"; }, "",
     kBadListen},
    {"tls_switched_on", "",
     [](CNetworkPageModel& m) {
         m.certFile = "/etc/ssl/ups.pem";
         m.keyFile = "/etc/ssl/private/ups.key";
     },
     "1841=\"/etc/ssl/ups.pem\" 1842=\"/etc/ssl/private/ups.key\" 273=1", ""},
    {"tls_switched_off", kServer,
     [](CNetworkPageModel& m) {
         m.certFile.clear();
         m.keyFile.clear();
     },
     "1841=\"\" 1842=\"\" 273=1", ""},
    {"certificate_without_its_key", kServer, [](CNetworkPageModel& m) { m.keyFile.clear(); }, "",
     "The server needs both the certificate file and its key file to offer TLS; give both, or "
     "neither."},
    {"relative_certificate", kServer, [](CNetworkPageModel& m) { m.certFile = "server.pem"; }, "",
     "The certificate file must be a full path, beginning with /."},
    {"key_with_line_break", kServer, [](CNetworkPageModel& m) { m.keyFile = "/a\nb"; }, "",
     "The key file cannot hold a line break."},
};

INSTANTIATE_TEST_SUITE_P(Table, NetworkPage, ::testing::ValuesIn(kNetworkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkPageRules, AnEmptySnapshotShowsWhatTheServerReads) {
    CNetworkPageModel model;
    EXPECT_EQ(model.listen, "0.0.0.0");
    EXPECT_EQ(model.certFile, "");
    model.Load(Snapshot(kServer));
    EXPECT_EQ(model.keyFile, "/etc/ampwarden/server.key");
}

}  // namespace
