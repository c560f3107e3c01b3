// Guards the warning log window's reading of "Ampwarden.log", a file that
// other programs write and anyone in the group may damage: whole records
// are listed in file order and numbered down to 0001, a piece after the last
// whole record is left out and said, and text that is not UTF-8 or holds
// control characters is shown valid and replaced, whatever the file holds.
#include "awsevui/warnlogfile.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "gwwarn/warnresultlog.h"
#include "support/tempdir.h"

namespace {

std::string Record(WORD result, const std::string& from, const std::string& text,
                   const std::string& status) {
    CWarnResultLog::Record r;
    r.result = result;
    r.time = {2026, 3, 0, 14, 9, 5, 7, 0};
    r.from = from;
    r.text = text;
    r.status = status;
    std::string bytes(CWarnResultLog::kRecordSize, '\0');
    CWarnResultLog::Encode(r, reinterpret_cast<BYTE*>(bytes.data()));
    return bytes;
}

// A record whose bytes are all the same non-zero value: no field ends.
std::string Unterminated(char fill) {
    return std::string(CWarnResultLog::kRecordSize, fill);
}

std::string ForeignText() {
    std::string text;
    while (text.size() < 2 * CWarnResultLog::kRecordSize + 300) {
        text += "[WARNING]\niswindow=1\r\n\tissound=0\n";
    }
    return text;
}

bool Shows(const std::string& text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (decoded.toUtf8().toStdString() != text) {
        return false;
    }
    for (QChar c : decoded) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

struct BadLog {
    const char* name;
    std::string bytes;
    int rows;
    const char* finding;    // a word of the one finding; "" none
    const char* firstText;  // the first row's text as shown; null: not checked
};

void PrintTo(const BadLog& c, std::ostream* out) {
    *out << c.name;
}

class WarnLogFileTest : public ::testing::TestWithParam<BadLog> {};

TEST_P(WarnLogFileTest, ListsTheWholeRecordsShowablyAndSaysWhatIsWrong) {
    const BadLog& c = GetParam();
    TempDir dir("warnlog");
    ASSERT_TRUE(dir.ok());
    WriteText(dir.file("Ampwarden.log"), c.bytes);
    CWarnLogFile log(dir.file("Ampwarden.log"));

    ASSERT_EQ(log.Load(), CWarnLogFile::Status::kRead);
    const std::vector<WarnListRow> rows = log.Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].number, CWarnListModel::NumberText(c.rows - static_cast<int>(i)));
        for (const std::string* text : {&rows[i].from, &rows[i].text, &rows[i].status,
                                        &rows[i].type, &rows[i].date, &rows[i].time}) {
            EXPECT_TRUE(Shows(*text)) << "row " << i << ": " << *text;
        }
    }
    if (c.firstText != nullptr) {
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].text, c.firstText);
    }
    if (*c.finding == '\0') {
        EXPECT_TRUE(log.Findings().empty());
    } else {
        std::string all;
        for (const std::string& f : log.Findings()) {
            all += f + "\n";
        }
        EXPECT_NE(all.find(c.finding), std::string::npos) << all;
    }

    // Read again, the findings are the file's as it is now.
    WriteText(dir.file("Ampwarden.log"), Record(0, "From", "Enable software", ""));
    ASSERT_EQ(log.Load(), CWarnLogFile::Status::kRead);
    EXPECT_EQ(log.RowCount(), 1);
    EXPECT_TRUE(log.Findings().empty());
}

const std::string kGood = Record(0, "From", "Enable software", "");
const std::string kFailed = Record(2, "User:bob ", "bob@example.com", "Email Send fail");

INSTANTIATE_TEST_SUITE_P(
    Files, WarnLogFileTest,
    ::testing::Values(
        BadLog{"Empty", "", 0, "", nullptr},
        BadLog{"TwoGoodRecords", kGood + kFailed, 2, "", "Enable software"},
        BadLog{"TrailingBytes", kGood + kFailed + "torn", 2, "4 bytes after the last whole record",
               "Enable software"},
        BadLog{"ShorterThanARecord", kGood.substr(0, 700), 0, "700 bytes after", nullptr},
        BadLog{"SizeNotAMultiple", kGood + kGood.substr(0, 1065), 1, "1065 bytes after", nullptr},
        BadLog{"InvalidUtf8", Record(1, "User:\xC3", "caf\xE9 \xE2\x82 ok", "\xFF\xFE"), 1,
               "not UTF-8", "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD ok"},
        BadLog{"ControlCharacters", Record(0, "From", "line\none\tand\x1B[31mred", ""), 1,
               "control characters",
               "line\xEF\xBF\xBDone\xEF\xBF\xBD"
               "and\xEF\xBF\xBD[31mred"},
        BadLog{"GarbageWithoutEnds", Unterminated('\xA7') + Unterminated('A'), 2, "not UTF-8",
               nullptr},
        BadLog{"ForeignTextFile", ForeignText(), 2, "bytes after the last whole record", nullptr}),
    [](const ::testing::TestParamInfo<BadLog>& info) { return std::string(info.param.name); });

TEST(WarnLogFileAccessTest, AMissingLogIsEmptyAndADirectoryCannotBeOpened) {
    TempDir dir("warnlog");
    ASSERT_TRUE(dir.ok());
    CWarnLogFile missing(dir.file("Ampwarden.log"));
    EXPECT_EQ(missing.Load(), CWarnLogFile::Status::kMissing);
    EXPECT_EQ(missing.RowCount(), 0);

    CWarnLogFile directory(dir.path());
    EXPECT_EQ(directory.Load(), CWarnLogFile::Status::kOpenFailed);
    EXPECT_EQ(directory.RowCount(), 0);
}

}  // namespace
