// Guards event detection: every event starts as already warned, an event is
// warned once per onset after its condition cleared, the bypass events stay
// silent on a UPS type without bypass, and the battery capacity events
// follow the user's threshold once one is set; a crisis found on at its
// first evaluation is warned as an onset, unless the run before warned it:
// then it is reported apart, once, and warned to nobody.
#include "gwwarn/eventdetector.h"

#include <gtest/gtest.h>

#include "contracts/events.h"
#include "contracts/items.h"

namespace {

CEventType Type(int id, int param, int kind, int mask, float a, float b = 0) {
    CEventType t;
    t.eventId = id;
    t.desc = "event " + std::to_string(id);
    t.param = param;
    t.condition = {kind, mask, a, b};
    return t;
}

COvfData Float(float v, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(v);
    return item;
}

COvfData Int(int v, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(v);
    return item;
}

std::vector<int> Ids(const std::vector<CEventDetector::Begun>& begun) {
    std::vector<int> ids;
    for (const auto& b : begun) {
        ids.push_back(b.eventId);
    }
    return ids;
}

// The mains events of the shipped catalogue.
CEventDetector Mains() {
    CEventDetector d;
    d.SetEventTypes({Type(1058, kItemMainsFailed, 5, 5, 1), Type(1074, kItemMainsFailed, 5, 5, 0)});
    d.ResetAlarms({1058, 1074});
    return d;
}

TEST(EventDetector, AConditionThatHoldsAtStartIsWarnedOnlyAfterItCleared) {
    // The self-test, no crisis.
    CEventDetector d;
    d.SetEventTypes(
        {Type(1066, kItemSelfTestRunning, 5, 5, 1), Type(1082, kItemSelfTestRunning, 5, 5, 0)});
    d.ResetAlarms({1066, 1082});
    // It ran before the start: no warning, however often said.
    EXPECT_TRUE(Ids(d.Evaluate(kItemSelfTestRunning, Int(1, kItemSelfTestRunning))).empty());
    EXPECT_TRUE(Ids(d.Evaluate(kItemSelfTestRunning, Int(1, kItemSelfTestRunning))).empty());
    // Its end is the first event, and the next test is warned.
    EXPECT_EQ(Ids(d.Evaluate(kItemSelfTestRunning, Int(0, kItemSelfTestRunning))),
              std::vector<int>{1082});
    EXPECT_EQ(Ids(d.Evaluate(kItemSelfTestRunning, Int(1, kItemSelfTestRunning))),
              std::vector<int>{1066});
    EXPECT_TRUE(Ids(d.Evaluate(kItemSelfTestRunning, Int(1, kItemSelfTestRunning))).empty());
    // Other items never touch these events.
    EXPECT_TRUE(Ids(d.Evaluate(kItemBatteryLow, Int(0, kItemBatteryLow))).empty());
}

// A restart during a mains failure the run before warned: the crisis is
// reported for its countdown but not warned; once the mains return it is
// warned as usual.
TEST(EventDetector, ACrisisWarnedBeforeIsReportedOnceWithoutAWarning) {
    CEventDetector d = Mains();
    d.SetWarnedBefore([](int id) { return id == 1058; });
    std::vector<int> on;
    EXPECT_TRUE(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on).empty());
    EXPECT_EQ(on, std::vector<int>{1058});
    EXPECT_TRUE(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on).empty());
    EXPECT_EQ(on, std::vector<int>{1058});
    EXPECT_EQ(Ids(d.Evaluate(kItemMainsFailed, Int(0, kItemMainsFailed), &on)),
              std::vector<int>{1074});
    EXPECT_EQ(Ids(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on)),
              std::vector<int>{1058});
    EXPECT_EQ(on, std::vector<int>{1058});
    // A new start looks afresh.
    d.ResetAlarms({1058, 1074});
    on.clear();
    d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on);
    EXPECT_EQ(on, std::vector<int>{1058});
}

// A boot on battery: nobody was warned, so the crisis on at its first
// evaluation is warned now, once; the other events of the item are not.
TEST(EventDetector, ACrisisOnAtAColdStartIsWarnedOnce) {
    CEventDetector d = Mains();
    d.SetWarnedBefore([](int) { return false; });
    std::vector<int> on;
    EXPECT_EQ(Ids(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on)),
              std::vector<int>{1058});
    EXPECT_TRUE(on.empty());
    EXPECT_TRUE(Ids(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed), &on)).empty());
    EXPECT_EQ(Ids(d.Evaluate(kItemMainsFailed, Int(0, kItemMainsFailed), &on)),
              std::vector<int>{1074});
}

// Only a crisis whose row describes a condition, evaluated first while on.
TEST(EventDetector, OnlyACrisisThatHoldsAtItsFirstEvaluationIsReported) {
    struct Case {
        const char* name;
        CEventType type;
        int suppress;
        std::vector<int> values;  // of the type's item, in order
    };
    const Case cases[] = {
        {"clear first, then on: warned instead", Type(1058, kItemMainsFailed, 5, 5, 1), 0, {0, 1}},
        {"not a crisis: the mains' return", Type(1074, kItemMainsFailed, 5, 5, 0), 0, {0}},
        {"not a crisis: self-test", Type(1066, kItemSelfTestRunning, 5, 5, 1), 0, {0}},
        {"unknown kind", Type(1058, kItemMainsFailed, 42, 5, 1), 0, {1}},
        {"reserved code", Type(1058, kItemMainsFailed, 5, 11, 1), 0, {1}},
        {"bitwise code on a float", Type(1062, kItemInternalTemperature, 9, 7, 1), 0, {50}},
        {"bypass on a UPS type without bypass", Type(1061, kItemOnBypass, 5, 5, 1), 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEventDetector d;
        d.SetEventTypes({c.type});
        d.ResetAlarms({c.type.eventId});
        d.SetSuppress(c.suppress);
        d.SetWarnedBefore([](int) { return true; });
        const UINT item = static_cast<UINT>(c.type.param);
        auto value = [&](int v) {
            return item == kItemInternalTemperature ? Float(static_cast<float>(v), item)
                                                    : Int(v, item);
        };
        std::vector<int> on;
        for (int v : c.values) {
            d.Evaluate(item, value(v), &on);
        }
        d.SetSuppress(0);
        d.Evaluate(item, value(c.values.back()), &on);
        EXPECT_TRUE(on.empty());
    }
}

TEST(EventDetector, NormalValuesAtStartWarnNothingUntilAChange) {
    CEventDetector d = Mains();
    EXPECT_TRUE(Ids(d.Evaluate(kItemMainsFailed, Int(0, kItemMainsFailed))).empty());
    EXPECT_TRUE(Ids(d.Evaluate(kItemMainsFailed, Int(0, kItemMainsFailed))).empty());
    EXPECT_EQ(Ids(d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed))), std::vector<int>{1058});
}

TEST(EventDetector, OutsideRangeRearmsAndWarnsOncePerOnset) {
    CEventDetector d;
    d.SetEventTypes({Type(1062, kItemInternalTemperature, 9, 13, 180, 260)});
    d.ResetAlarms({1062});
    EXPECT_TRUE(d.Evaluate(kItemInternalTemperature, Float(170, 550)).empty());
    EXPECT_EQ(d.Alarms().Flag(1062), 0);
    EXPECT_EQ(Ids(d.Evaluate(kItemInternalTemperature, Float(200, 550))), std::vector<int>{1062});
    EXPECT_TRUE(d.Evaluate(kItemInternalTemperature, Float(200, 550)).empty());
    EXPECT_EQ(d.Alarms().Flag(1062), 1);
}

TEST(EventDetector, SettingAFlagMovesTheEventToTheEndOfTheList) {
    CEventDetector d = Mains();
    d.Evaluate(kItemMainsFailed, Int(0, kItemMainsFailed));
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(d.Alarms().Pairs(), (Pairs{{1074, 1}, {1058, 0}}));
    d.Evaluate(kItemMainsFailed, Int(1, kItemMainsFailed));
    EXPECT_EQ(d.Alarms().Pairs(), (Pairs{{1058, 1}, {1074, 0}}));
}

TEST(EventDetector, BypassEventsAreSilentWhileTheUpsTypeHasNoBypass) {
    CEventDetector d;
    d.SetEventTypes({Type(1061, kItemOnBypass, 5, 5, 1), Type(1077, kItemOnBypass, 5, 5, 0)});
    d.ResetAlarms({1061, 1077});
    d.SetSuppress(1);
    for (int v : {1, 0, 1, 0}) {
        EXPECT_TRUE(d.Evaluate(kItemOnBypass, Int(v, kItemOnBypass)).empty()) << v;
    }
    d.SetSuppress(0);
    EXPECT_EQ(Ids(d.Evaluate(kItemOnBypass, Int(1, kItemOnBypass))), std::vector<int>{1061});
    EXPECT_EQ(Ids(d.Evaluate(kItemOnBypass, Int(0, kItemOnBypass))), std::vector<int>{1077});
}

TEST(EventDetector, CapacityEventsFollowTheUsersThresholdOnceSet) {
    // The catalogue's rows: 1067 is armed at 50 % and more, 1083 below 50 %.
    CEventDetector d;
    d.SetEventTypes(
        {Type(1067, kItemBatteryCapacity, 9, 3, 50), Type(1083, kItemBatteryCapacity, 9, 2, 50)});
    d.ResetAlarms({1067, 1083});
    auto eval = [&](float v) { return Ids(d.Evaluate(kItemBatteryCapacity, Float(v, 549))); };
    // Without a threshold the catalogue's 50 % holds.
    EXPECT_TRUE(eval(90).empty());
    EXPECT_EQ(eval(45), std::vector<int>{1067});
    EXPECT_EQ(eval(60), std::vector<int>{1083});
    // The user chose 30 %: 45 % is no longer low, 25 % is.
    d.SetCapacityThreshold(30);
    EXPECT_TRUE(eval(45).empty());
    EXPECT_EQ(eval(25), std::vector<int>{1067});
    EXPECT_TRUE(eval(29.5f).empty());
    EXPECT_EQ(eval(30), std::vector<int>{1083});
    // A threshold of 0 is none.
    d.SetCapacityThreshold(0);
    EXPECT_EQ(eval(45), std::vector<int>{1067});
}

// The runtime left counts only on battery, against the user's minutes.
TEST(EventDetector, RuntimeIsLowOnlyOnBatteryBelowTheUsersMinutes) {
    CEventDetector d;
    d.SetEventTypes(
        {Type(1068, kItemBatteryRuntime, 5, 3, 300), Type(1084, kItemBatteryRuntime, 5, 2, 300)});
    d.ResetAlarms({1068, 1084});
    auto eval = [&](int seconds) {
        return Ids(d.Evaluate(kItemBatteryRuntime, Int(seconds, kItemBatteryRuntime)));
    };
    // On mains a short runtime (a battery recharging) is no crisis.
    EXPECT_TRUE(eval(120).empty());
    EXPECT_TRUE(eval(60).empty());
    d.SetMainsFailed(1);
    EXPECT_TRUE(eval(900).empty());
    EXPECT_EQ(eval(299), std::vector<int>{1068}) << "the catalogue's five minutes";
    EXPECT_TRUE(eval(200).empty()) << "warned once";
    // The mains return: the runtime is normal again whatever it reads.
    d.SetMainsFailed(0);
    EXPECT_EQ(eval(200), std::vector<int>{1084});
    // The user's ten minutes.
    d.SetRuntimeThreshold(10);
    d.SetMainsFailed(1);
    EXPECT_EQ(eval(599), std::vector<int>{1068});
    EXPECT_EQ(eval(600), std::vector<int>{1084});
}

TEST(EventDetector, UnknownKindsAndCodesNeverRearm) {
    CEventDetector d;
    d.SetEventTypes({Type(2001, 560, 42, 5, 1), Type(2002, 560, 5, 11, 1)});
    d.ResetAlarms({2001, 2002});
    for (int v : {0, 1, 0}) {
        EXPECT_TRUE(d.Evaluate(560, Int(v, 560)).empty());
    }
    EXPECT_EQ(d.Alarms().Flag(2001), 1);
    EXPECT_EQ(d.Alarms().Flag(2002), 1);
}

}  // namespace
