// Guards the readers and writers of T_Event on both backends: an event row
// whose link and description hold either quote stored as written, the rows
// listed with their type's level and name (a page newest first within its
// ids, the newer ones oldest first), the window compared strictly when
// listing and inclusively when deleting, the id lookups of an empty table
// and window, the chart's marks, and the table kept to its newest rows.
#include <gtest/gtest.h>

#include <vector>

#include "eventdb/eventtable.h"
#include "ovdb/sqldate.h"
#include "tabledb.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

class EventTable : public eventdbtest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(
            D().Sql("INSERT INTO T_Event_Type (et_id, et_desc, et_level) VALUES (1058, "
                    "'AC Fail', 1), (1063, 'Overload', 2), (1074, 'AC Normal', 0)"));
    }
    // Events at the times given, of the types given; memo "e<n>", n from 1.
    void Record(std::vector<std::pair<int, SYSTEMTIME>> events) {
        int n = 0;
        for (const auto& [type, time] : events) {
            const std::string sql =
                CEventTable::InsertStatement(type, "USB", time, "e" + std::to_string(++n));
            ASSERT_TRUE(D().Sql(sql)) << sql;
        }
    }
    static std::string Memos(const std::vector<EventRow>& rows) {
        std::string out;
        for (const EventRow& r : rows) {
            out += (out.empty() ? "" : " ") + r.memo;
        }
        return out;
    }
    int Count() { return D().Number("select count(*) as n from T_Event"); }

    const EventDay kFirst{2026, 3, 1};
    const EventDay kLast{2026, 3, 2};
};

TEST_P(EventTable, AnEventIsStoredAsWrittenAndListedWithItsType) {
    const SYSTEMTIME at = MakeSystemTime(2026, 3, 1, 9, 5, 7);
    ASSERT_TRUE(D().Sql(
        CEventTable::InsertStatement(1063, "COM1 'a' \"b\"", at, "Over \"load\" O'Neil; --")));
    std::vector<EventRow> rows;
    ASSERT_TRUE(CEventTable(Db()).After(0, std::nullopt, 10, &rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].eventId, 1063);
    EXPECT_EQ(rows[0].ip, "COM1 'a' \"b\"");
    EXPECT_EQ(rows[0].memo, "Over \"load\" O'Neil; --");
    EXPECT_EQ(rows[0].date, "2026-03-01 09:05:07");
    EXPECT_EQ(rows[0].level, 2);
    EXPECT_EQ(rows[0].name, "Overload");
}

TEST_P(EventTable, PagesAndNewerRowsFollowTheirOrderLevelAndLimit) {
    Record({{1058, MakeSystemTime(2026, 3, 1, 8)},
            {1063, MakeSystemTime(2026, 3, 1, 9)},
            {1058, MakeSystemTime(2026, 3, 2, 10)},
            {1074, MakeSystemTime(2026, 3, 2, 11)}});
    CEventTable table(Db());
    std::vector<EventRow> rows;
    ASSERT_TRUE(table.Page(kFirst, kLast, std::nullopt, 1, 4, 10, &rows));
    EXPECT_EQ(Memos(rows), "e4 e3 e2 e1");
    ASSERT_TRUE(table.Page(kFirst, kLast, std::nullopt, 2, 3, 10, &rows));
    EXPECT_EQ(Memos(rows), "e3 e2") << "within the ids given";
    ASSERT_TRUE(table.Page(kFirst, kLast, 1, 1, 4, 10, &rows));
    EXPECT_EQ(Memos(rows), "e3 e1") << "level 1 only";
    ASSERT_TRUE(table.Page(kFirst, kLast, std::nullopt, 1, 4, 2, &rows));
    EXPECT_EQ(Memos(rows), "e4 e3");

    ASSERT_TRUE(table.After(1, std::nullopt, 2, &rows));
    EXPECT_EQ(Memos(rows), "e2 e3") << "oldest first, at most the limit";
    ASSERT_TRUE(table.After(1, 0, 10, &rows));
    EXPECT_EQ(Memos(rows), "e4");
}

TEST_P(EventTable, ListingComparesTheDaysStrictlyAndDeletingInclusively) {
    Record({{1058, MakeSystemTime(2026, 3, 1, 0, 0, 0)},
            {1058, MakeSystemTime(2026, 3, 1, 0, 0, 1)},
            {1058, MakeSystemTime(2026, 3, 2, 23, 59, 58)},
            {1058, MakeSystemTime(2026, 3, 2, 23, 59, 59)},
            {1058, MakeSystemTime(2026, 3, 3, 12)}});
    CEventTable table(Db());
    std::vector<EventRow> rows;
    ASSERT_TRUE(table.Page(kFirst, kLast, std::nullopt, 1, 5, 10, &rows));
    EXPECT_EQ(Memos(rows), "e3 e2");

    ASSERT_TRUE(D().Sql(CEventTable::DeleteDaysStatement(kFirst, kLast)));
    ASSERT_TRUE(table.After(0, std::nullopt, 10, &rows));
    EXPECT_EQ(Memos(rows), "e5");
    ASSERT_TRUE(D().Sql(CEventTable::DeleteUpToStatement(EventDay{2026, 3, 3})));
    EXPECT_EQ(Count(), 0);
    Record({{1058, MakeSystemTime(2030, 1, 1)}});
    ASSERT_TRUE(D().Sql(CEventTable::DeleteAllStatement()));
    EXPECT_EQ(Count(), 0);
}

TEST_P(EventTable, IdLookupsTellAnEmptyWindowFromAFailure) {
    using End = CEventTable::End;
    CEventTable table(Db());
    int id = -1;
    bool failed = false;
    EXPECT_TRUE(table.TableEnd(End::kHighest, &id, &failed)) << "max() of no row is a NULL row";
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(table.WindowEndByDate(kFirst, kLast, End::kLowest, &id, &failed));
    EXPECT_FALSE(failed);

    Record({{1058, MakeSystemTime(2026, 2, 28, 12)},
            {1063, MakeSystemTime(2026, 3, 2, 9)},
            {1058, MakeSystemTime(2026, 3, 1, 9)},
            {1074, MakeSystemTime(2026, 3, 4, 9)}});
    ASSERT_TRUE(table.WindowEndByDate(kFirst, kLast, End::kLowest, &id, &failed));
    EXPECT_EQ(id, 3) << "the earliest by date";
    ASSERT_TRUE(table.WindowEndByDate(kFirst, kLast, End::kHighest, &id, &failed));
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(table.WindowEnd(kFirst, kLast, End::kHighest, &id, &failed));
    EXPECT_EQ(id, 3);
    ASSERT_TRUE(table.WindowEndBetween(kFirst, kLast, End::kLowest, 1, 4, &id, &failed));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(table.WindowEndBetween(kFirst, kLast, End::kLowest, 4, 4, &id, &failed));
    ASSERT_TRUE(table.TableEnd(End::kLowest, &id, &failed));
    EXPECT_EQ(id, 1);

    ASSERT_TRUE(D().Sql("DROP TABLE T_Event"));
    EXPECT_FALSE(table.TableEnd(End::kLowest, &id, &failed));
    EXPECT_TRUE(failed);
}

TEST_P(EventTable, MarksAreTheEventsAskedForInTheirTimeOrder) {
    Record({{1058, MakeSystemTime(2026, 3, 1, 12)},
            {1074, MakeSystemTime(2026, 3, 1, 11)},
            {1063, MakeSystemTime(2026, 3, 1, 10)},
            {1058, MakeSystemTime(2026, 3, 1, 13)}});
    std::vector<EventMark> marks;
    ASSERT_TRUE(CEventTable(Db()).Marks(MakeSystemTime(2026, 3, 1, 10),
                                        MakeSystemTime(2026, 3, 1, 12), {1058, 1063}, &marks));
    ASSERT_EQ(marks.size(), 2u) << "both bounds included, the clearing event left out";
    EXPECT_EQ(marks[0].eventId, 1063);
    EXPECT_EQ(FormatSqlDate(marks[0].date), "2026-03-01 10:00:00");
    EXPECT_EQ(marks[1].eventId, 1058);
}

TEST_P(EventTable, PruningKeepsTheNewestRows) {
    Record({{1058, MakeSystemTime(2026, 3, 1, 9)},
            {1058, MakeSystemTime(2026, 3, 1, 8)},
            {1058, MakeSystemTime(2026, 3, 1, 7)}});
    ASSERT_TRUE(D().Sql(CEventTable::PruneStatement(2)));
    std::vector<EventRow> rows;
    ASSERT_TRUE(CEventTable(Db()).After(0, std::nullopt, 10, &rows));
    EXPECT_EQ(Memos(rows), "e2 e3") << "by e_id, not by date";
}

AW_TABLE_TEST_BACKENDS(EventTable);

}  // namespace
