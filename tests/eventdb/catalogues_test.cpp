// Guards the readers of the shipped catalogues, T_Event_Type and
// T_Warn_Type, on both backends: ids in their order whatever order the rows
// went in, texts as stored (a quote, a non-ASCII letter), every column of an
// event type, and a failed query leaving what the caller holds.
#include <gtest/gtest.h>

#include "eventdb/eventtypetable.h"
#include "eventdb/warntypetable.h"
#include "tabledb.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

using eventdbtest::TableTest;

class EventTypeTable : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(D().Sql(
            "INSERT INTO T_Event_Type (et_id, et_desc, et_level, et_mask, et_param, "
            "et_param_type, et_value1, et_value2) VALUES (1063, 'Overload', 2, 4, 532, 9, 95.5, "
            "0), (1058, 'AC Fail', 1, 6, 560, 2, 1, 0), (1066, 'UPS ''Self'' Tést', 0, 13, 562, "
            "5, -1.25, 7)"));
    }
};

TEST_P(EventTypeTable, NamesComeInIdOrderAsStored) {
    std::vector<EventTypeName> names;
    ASSERT_TRUE(CEventTypeTable(Db()).Names(&names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].eventId, 1058);
    EXPECT_EQ(names[0].desc, "AC Fail");
    EXPECT_EQ(names[1].eventId, 1063);
    EXPECT_EQ(names[2].eventId, 1066);
    EXPECT_EQ(names[2].desc, "UPS 'Self' Tést");
}

TEST_P(EventTypeTable, RowsCarryEveryColumn) {
    std::vector<EventTypeRow> rows;
    ASSERT_TRUE(CEventTypeTable(Db()).Rows(&rows));
    ASSERT_EQ(rows.size(), 3u);
    const EventTypeRow* test = nullptr;
    for (const EventTypeRow& r : rows) {
        test = r.eventId == 1066 ? &r : test;
    }
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->desc, "UPS 'Self' Tést");
    EXPECT_EQ(test->level, 0);
    EXPECT_EQ(test->param, 562);
    EXPECT_EQ(test->condition.mask, 13);
    EXPECT_EQ(test->condition.paramType, 5);
    EXPECT_FLOAT_EQ(test->condition.value1, -1.25f);
    EXPECT_FLOAT_EQ(test->condition.value2, 7.0f);
}

TEST_P(EventTypeTable, AFailedQueryLeavesTheCallersList) {
    ASSERT_TRUE(D().Sql("DROP TABLE T_Event_Type"));
    std::vector<EventTypeName> names = {{1, "kept"}};
    std::vector<EventTypeRow> rows(2);
    EXPECT_FALSE(CEventTypeTable(Db()).Names(&names));
    EXPECT_FALSE(CEventTypeTable(Db()).Rows(&rows));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].desc, "kept");
    EXPECT_EQ(rows.size(), 2u);
}

AW_TABLE_TEST_BACKENDS(EventTypeTable);

class WarnTypeTable : public TableTest {};

TEST_P(WarnTypeTable, ChannelsComeInIdOrder) {
    ASSERT_TRUE(
        D().Sql("INSERT INTO T_Warn_Type (wt_id, wt_desc) VALUES (7, 'Telephone'), (1, "
                "'BP Pager'), (4, 'Sound')"));
    std::vector<WarnTypeName> types;
    ASSERT_TRUE(CWarnTypeTable(Db()).Names(&types));
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].channel, 1);
    EXPECT_EQ(types[0].desc, "BP Pager");
    EXPECT_EQ(types[1].channel, 4);
    EXPECT_EQ(types[2].channel, 7);

    ASSERT_TRUE(D().Sql("DROP TABLE T_Warn_Type"));
    EXPECT_FALSE(CWarnTypeTable(Db()).Names(&types));
    EXPECT_EQ(types.size(), 3u);
}

AW_TABLE_TEST_BACKENDS(WarnTypeTable);

}  // namespace
