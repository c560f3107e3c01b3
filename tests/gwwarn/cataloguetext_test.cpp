// Guards the catalogue's text, the form of the shipped catalogue file and of
// the copy the engine keeps of the one it last read: the shipped file reads
// whole, a catalogue comes back as it was written (quotes, numbers, order),
// and a copy that is cut short or damaged is refused with its line.
#include "gwwarn/cataloguetext.h"

#include <gtest/gtest.h>

#include "gwwarn/fallbackcatalogue.h"

namespace {

TEST(CatalogueText, TheShippedCatalogueReadsWhole) {
    CWarnCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(ParseCatalogueText(ShippedCatalogueText(), &catalogue, &error)) << error;
    ASSERT_EQ(catalogue.eventTypes.size(), 22u);
    const CEventType& mains = catalogue.eventTypes[1];
    EXPECT_EQ(mains.eventId, 1058);
    EXPECT_EQ(mains.desc, "AC Fail");
    EXPECT_EQ(mains.param, 560);
    EXPECT_EQ(mains.condition.mask, 5);
    EXPECT_EQ(catalogue.eventTypes[4].condition.value1, 65.0f) << "the overheat bound";
    ASSERT_FALSE(catalogue.definitions.empty());
    EXPECT_EQ(catalogue.definitions[0].desc, "batlowfaile.wav");
    EXPECT_EQ(catalogue.definitions[0].target, " ");
}

TEST(CatalogueText, ACatalogueComesBackAsItWasWritten) {
    CWarnCatalogue written;
    CEventType type;
    type.eventId = 1058;
    type.desc = "AC 'Fail', \"now\" -- (really)";
    type.param = 560;
    type.level = 1;
    type.condition = {5, 5, 1.5f, -2.25f};
    written.eventTypes = {type};
    CWarnDefinition definition;
    definition.eventId = 1058;
    definition.warnType = 3;
    definition.active = 1;
    definition.user = "O'Neil";
    definition.target = "ops@example.com";
    definition.desc = "Mains failed";
    definition.memo = "line one\nline two;";
    written.definitions = {definition, definition};
    written.definitions[1].active = 0;

    CWarnCatalogue read;
    std::string error;
    ASSERT_TRUE(ParseCatalogueText(CatalogueText(written), &read, &error)) << error;
    ASSERT_EQ(read.eventTypes.size(), 1u);
    EXPECT_EQ(read.eventTypes[0].desc, type.desc);
    EXPECT_EQ(read.eventTypes[0].condition.value1, 1.5f);
    EXPECT_EQ(read.eventTypes[0].condition.value2, -2.25f);
    ASSERT_EQ(read.definitions.size(), 2u);
    EXPECT_EQ(read.definitions[0].user, "O'Neil");
    EXPECT_EQ(read.definitions[0].memo, "line one\nline two;");
    EXPECT_EQ(read.definitions[1].active, 0);
}

struct BadText {
    const char* name;
    const char* text;
    const char* said;
};

class CatalogueTextRefused : public ::testing::TestWithParam<BadText> {};

TEST_P(CatalogueTextRefused, WithWhatAndWhere) {
    CWarnCatalogue read;
    read.eventTypes.resize(3);
    std::string error;
    EXPECT_FALSE(ParseCatalogueText(GetParam().text, &read, &error));
    EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
    EXPECT_EQ(read.eventTypes.size(), 3u) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueTextRefused,
    ::testing::Values(
        BadText{"CutInARow",
                "INSERT INTO T_Warn_Type (wt_id, wt_desc) VALUES\n    (1, 'BP Pager'),\n    (2",
                "line 3"},
        BadText{"CutInAText", "INSERT INTO T_Event_Type (et_desc) VALUES ('AC Fa", "value"},
        BadText{"NoSemicolon", "INSERT INTO T_Warn_Type (wt_id) VALUES (1)", "';'"},
        BadText{"MissingColumn",
                "INSERT INTO T_Event_Type (et_id, et_desc) VALUES (1058, 'AC Fail');",
                "event type"},
        BadText{"TooFewValues", "INSERT INTO T_WarnDef (et_id, wt_id) VALUES (1058);", "1 values"},
        BadText{"NotAStatement", "\x01\x02garbage", "INSERT"},
        BadText{"TextForANumber",
                "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
                "wd_active) VALUES ('x', 4, 'a', 'b', 'c', 'd', 1);",
                "warning definition"}),
    [](const ::testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

}  // namespace
