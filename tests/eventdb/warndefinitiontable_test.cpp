// Guards the readers and writers of T_WarnDef on both backends: the
// definitions in wd_id order, of all channels or of those asked; texts that
// hold either quote or a statement's end stored and read back as typed by
// every writer; a receiver's rows renamed and deleted without touching
// another's; a channel's text set for all its receivers and no other channel.
#include <gtest/gtest.h>

#include "eventdb/warndefinitiontable.h"
#include "tabledb.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

class WarnDefinitionTable : public eventdbtest::TableTest {
protected:
    // Two receivers on the SMS channel (2) and the sound rows (4) of "SYSTEM".
    void Fill() {
        CWarnDefinitionTable table(Db());
        for (const WarnDefinitionRow& row : {
                 WarnDefinitionRow{1058, 4, 1, "SYSTEM", " ", "utilfail.wav", " ", 0},
                 WarnDefinitionRow{1058, 2, 1, "O'Brien", "+49 \"1\"", "AC Fail", "'; --", 1},
                 WarnDefinitionRow{1063, 2, 0, "O'Brien", "+49 \"1\"", "Overload", " ", 1},
                 WarnDefinitionRow{1058, 2, 1, "Ann", "+49 2", "AC Fail", " ", 2},
                 WarnDefinitionRow{1063, 4, 0, "SYSTEM", " ", "overload.wav", " ", 0},
             }) {
            ASSERT_TRUE(table.Insert(row));
        }
    }
    std::vector<WarnDefinitionRow> Definitions(const std::vector<int>& channels = {}) {
        std::vector<WarnDefinitionRow> rows;
        EXPECT_TRUE(CWarnDefinitionTable(Db()).Definitions(&rows, channels));
        return rows;
    }
};

TEST_P(WarnDefinitionTable, ReadsTheDefinitionsInTheirOrderAsTyped) {
    Fill();
    const std::vector<WarnDefinitionRow> all = Definitions();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], (WarnDefinitionRow{1058, 2, 1, "O'Brien", "+49 \"1\"", "AC Fail", "'; --"}))
        << "wd_userid is not read";
    EXPECT_EQ(all[3].user, "Ann");

    const std::vector<WarnDefinitionRow> sound = Definitions({6, 4});
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(sound[0].desc, "utilfail.wav");
    EXPECT_EQ(sound[1].desc, "overload.wav");
    EXPECT_EQ(CWarnDefinitionTable::DefinitionsStatement({6, 4}),
              "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef "
              "where (wt_id=6 or wt_id=4) order by wd_id");
}

TEST_P(WarnDefinitionTable, ListsRenamesAndDeletesOneReceiver) {
    ASSERT_TRUE(
        D().Sql("INSERT INTO T_Warn_Type (wt_id, wt_desc) VALUES (2, 'SMS'), (4, 'Sound')"));
    Fill();
    CWarnDefinitionTable table(Db());
    std::vector<ReceiverListRow> list;
    ASSERT_TRUE(table.Receivers(&list));
    ASSERT_EQ(list.size(), 3u) << "one row per receiver and channel";
    EXPECT_EQ(list[0], (ReceiverListRow{4, "Sound", "SYSTEM", " ", 0}));
    EXPECT_EQ(list[1], (ReceiverListRow{2, "SMS", "O'Brien", "+49 \"1\"", 1}));

    ASSERT_TRUE(table.Rename(1, "D'Arcy \"Dee\"", "'); DELETE FROM T_WarnDef; --"));
    ASSERT_TRUE(table.Receivers(&list));
    EXPECT_EQ(list[1],
              (ReceiverListRow{2, "SMS", "D'Arcy \"Dee\"", "'); DELETE FROM T_WarnDef; --", 1}));
    EXPECT_EQ(D().Number("select count(*) as n from T_WarnDef where wd_userid=1"), 2);

    ASSERT_TRUE(table.DeleteReceiver(1));
    EXPECT_EQ(D().Number("select count(*) as n from T_WarnDef where wd_userid=1"), 0);
    EXPECT_EQ(D().Number("select count(*) as n from T_WarnDef"), 3) << "Ann and SYSTEM stay";
}

TEST_P(WarnDefinitionTable, SetsAChannelsTextForAllItsReceivers) {
    Fill();
    CWarnDefinitionTable table(Db());
    bool any = false;
    ASSERT_TRUE(table.HasRows(2, &any));
    EXPECT_TRUE(any);
    ASSERT_TRUE(table.HasRows(7, &any));
    EXPECT_FALSE(any);

    ASSERT_TRUE(table.SetText(2, 1058, "Mains 'off'", 0));
    const std::vector<WarnDefinitionRow> rows = Definitions();
    EXPECT_EQ(rows[1].desc, "Mains 'off'");
    EXPECT_EQ(rows[1].active, 0);
    EXPECT_EQ(rows[3].desc, "Mains 'off'") << "every receiver of the channel";
    EXPECT_EQ(rows[2].desc, "Overload") << "another event";
    EXPECT_EQ(rows[0].desc, "utilfail.wav") << "another channel";
}

AW_TABLE_TEST_BACKENDS(WarnDefinitionTable);

}  // namespace
