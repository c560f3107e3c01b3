// Guards the bound of the engine's lists: a line that flaps for a day would
// add tens of thousands of rows; a list keeps the newest kMostRows, numbered
// on as if none had gone, also after it was filled from a long log.
#include "gwwarn/warnlistmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WarnListModel, KeepsTheNewestRowsAndNumbersOn) {
    const SYSTEMTIME time{2026, 3, 2, 10, 8, 30, 0, 0};
    const std::size_t most = CWarnListModel::kMostRows;
    CWarnListModel list;
    for (std::size_t i = 1; i <= most + 5; ++i) {
        list.AddTop("Information", time, "From", "warning " + std::to_string(i), "");
    }
    std::vector<WarnListRow> rows = list.Rows();
    ASSERT_EQ(rows.size(), most);
    EXPECT_EQ(rows.front().text, "warning " + std::to_string(most + 5));
    EXPECT_EQ(rows.front().number, CWarnListModel::NumberText(static_cast<int>(most) + 5));
    EXPECT_EQ(rows.back().text, "warning 6");

    std::vector<WarnListRow> fromLog(most * 2);
    for (std::size_t i = 0; i < fromLog.size(); ++i) {
        fromLog[i].text = "record " + std::to_string(fromLog.size() - i);  // newest first
    }
    list.SetRows(fromLog);
    rows = list.Rows();
    ASSERT_EQ(rows.size(), most);
    EXPECT_EQ(rows.front().text, "record " + std::to_string(most * 2));
    list.AddTop("Information", time, "From", "next", "");
    EXPECT_EQ(list.Rows().front().number,
              CWarnListModel::NumberText(static_cast<int>(most) * 2 + 1));
    EXPECT_EQ(list.RowCount(), static_cast<int>(most));

    list.Clear();
    list.AddTop("Information", time, "From", "after clear", "");
    EXPECT_EQ(list.Rows().front().number, "0001");
}

}  // namespace
