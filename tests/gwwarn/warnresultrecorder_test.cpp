// Guards where every delivery ends: one 1066-byte record per result with the
// channel's status text, the result group the session agent shows (items in
// their order and kinds), the warning log window filled newest first from
// the file and kept in step with it, and a log that cannot be opened.
#include "gwwarn/warnresultrecorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/warnchannel.h"
#include "support/tempdir.h"

namespace {

class CListener : public COvLMsg {
public:
    ~CListener() override { LeaveEngine(); }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
        m_changed.notify_all();
    }
    std::vector<COvfDataGroup> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_groups.size() >= count; });
        return m_groups;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<COvfDataGroup> m_groups;
};

std::string Channel() {
    return "Test\\recorder." +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
           std::to_string(getpid());
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        ASSERT_TRUE(m_sender.InitEngine(Channel().c_str(), {}, nullptr, 0, 1024, 128));
        ASSERT_TRUE(m_listener.InitEngine(Channel().c_str(), {}, nullptr, 0, 1024, 128));
    }
    std::string LogPath() const { return m_dir.file("Ampwarden.log"); }

    TempDir m_dir{"recorder"};
    COvLMsg m_sender;
    CListener m_listener;
};

TEST_F(RecorderTest, EachResultIsOneRecordAndOneGroupForTheAgent) {
    CWarnResultRecorder recorder(&m_sender, CWarnResultLog(LogPath()));
    ASSERT_EQ(recorder.Record(kChannelEmail, CWarnResultLog::kSendFailed, "User:Anna ",
                              std::string(600, 'b')),
              1);
    ASSERT_EQ(recorder.Record(kChannelPopup, CWarnResultLog::kSent, "User:SYSTEM ", "AC Fail"), 1);
    EXPECT_EQ(std::filesystem::file_size(LogPath()), 2 * CWarnResultLog::kRecordSize);
    std::vector<CWarnResultLog::Record> records = CWarnResultLog(LogPath()).Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].result, CWarnResultLog::kSendFailed);
    EXPECT_EQ(records[0].text, std::string(511, 'b'));
    EXPECT_EQ(records[0].status, "Email Send fail");
    EXPECT_EQ(records[1].status, "Window Information Send success");

    std::vector<COvfDataGroup> groups = m_listener.WaitFor(2);
    ASSERT_EQ(groups.size(), 2u);
    const COvfDataGroup& g = groups[0];
    ASSERT_EQ(g.GetSize(), 6);
    const std::vector<UINT> order = {kItemWarnResultFrom,    kItemWarnResultText,
                                     kItemWarnResultLevel,   kItemWarnResultCode,
                                     kItemWarnResultChannel, kItemWarnResult};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.GetID(i), order[i]) << i;
    }
    EXPECT_STREQ(g.GetAt(0).Get_string(), "User:Anna ");
    EXPECT_EQ(g.GetAt(2).GetKind(), COvfData::kShort);
    EXPECT_EQ(g.GetAt(2).Get_int(), 2);
    EXPECT_EQ(g.GetAt(3).GetKind(), COvfData::kByte);
    EXPECT_EQ(g.GetAt(3).Get_int(), 2);
    EXPECT_EQ(g.GetAt(4).GetKind(), COvfData::kByte);
    EXPECT_EQ(g.GetAt(4).Get_int(), kChannelEmail);
    EXPECT_EQ(g.GetAt(5).Get_int(), 1);
}

TEST_F(RecorderTest, TheLogWindowListsNewestFirstAndFollowsTheFile) {
    CWarnResultLog log(LogPath());
    log.Append(CWarnResultLog::kSent, "one", "first", "SMS Send success");
    log.Append(CWarnResultLog::kInvalidData, "two", "second", "SMS Invalid data");
    log.Append(7, "three", "third", "");
    CWarnResultRecorder recorder(nullptr, log);
    EXPECT_FALSE(recorder.HasLog());
    EXPECT_TRUE(recorder.ShowLog());
    EXPECT_FALSE(recorder.ShowLog()) << "shown again, not made again";
    std::vector<WarnListRow> rows = recorder.LogRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].from, "three");
    EXPECT_EQ(rows[0].type, "Error") << "a code above 2 shows as an error";
    EXPECT_EQ(rows[0].number, "0001");
    EXPECT_EQ(rows[1].type, "Warning");
    EXPECT_EQ(rows[1].status, "SMS Invalid data");
    EXPECT_EQ(rows[2].type, "Information");
    EXPECT_EQ(rows[2].number, "0003");

    recorder.Record(kChannelSound, CWarnResultLog::kSent, "four", "fourth");
    rows = recorder.LogRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].from, "four");
    EXPECT_EQ(rows[0].status, "Speaker Send success");
    EXPECT_EQ(rows[0].date.find('-') != std::string::npos, true);

    EXPECT_EQ(recorder.ClearLog(), 1);
    EXPECT_TRUE(recorder.LogRows().empty());
    EXPECT_EQ(std::filesystem::file_size(LogPath()), 0u);
}

TEST_F(RecorderTest, ALogThatCannotBeOpenedRecordsAndSendsNothing) {
    CWarnResultRecorder recorder(&m_sender, CWarnResultLog(m_dir.file("missing/Ampwarden.log")));
    recorder.ShowLog();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recorder.Record(kChannelSms, CWarnResultLog::kSent, "f", "t"), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(recorder.LogRows().empty());
    // The next group the listener sees is the marker sent after, not a result.
    COvfDataGroup marker;
    marker.Add(1, 60001);
    m_sender.SendMsg(marker, 0);
    std::vector<COvfDataGroup> groups = m_listener.WaitFor(1);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].GetIndex(kItemWarnResult), -1);
}

TEST(WarnListModel, RowsGoOnTopNumberedFromTheCount) {
    CWarnListModel list;
    SYSTEMTIME t{2026, 3, 0, 7, 9, 5, 3, 0};
    list.AddTop("Information", t, "User:SYSTEM ", "Testing", "");
    list.AddTop("Warning", t, "User:SYSTEM ", "AC Fail", "");
    std::vector<WarnListRow> rows = list.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (WarnListRow{"Warning", "0002", "2026-03-07", "09:05:03", "User:SYSTEM ",
                                    "AC Fail", ""}));
    EXPECT_EQ(rows[1].number, "0001");
    list.Clear();
    EXPECT_EQ(list.RowCount(), 0);
}

}  // namespace
