// Guards the battery model learnt from the history: a discharge recorded by
// the history recorder on either backend gives the seconds a full battery
// lasts at half load; a short one or one that used too little teaches
// nothing; the last five discharges make the mean; a discharge older than
// the window is not read.
#include "awservice/runtimelearner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "awservice/historyrecorder.h"
#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "servicedbhome.h"

namespace {

using awtest::CServiceDbHome;

std::vector<DischargeSample> Discharge(std::time_t at, int seconds, double from, double to,
                                       double load) {
    return {{at - 60, load, from, 0},
            {at, load, from, 1},
            {at + seconds, load, to, 1},
            {at + seconds + 60, load, to, 0}};
}

TEST(RuntimeLearner, EachLongEnoughDischargeTeachesAndTheLastFiveCount) {
    // 600 s for 20 points at half load: a full battery lasts 3000 s.
    EXPECT_NEAR(LearnFullSecondsAtHalfLoad(Discharge(1000, 600, 100, 80, 50)), 3000, 1e-6);
    // Twice the load for the same: 3000 s at full load is 6892 s at half.
    EXPECT_NEAR(LearnFullSecondsAtHalfLoad(Discharge(1000, 600, 100, 80, 100)), 6892.2, 0.1);
    EXPECT_EQ(LearnFullSecondsAtHalfLoad(Discharge(1000, 60, 100, 80, 50)), 0) << "too short";
    EXPECT_EQ(LearnFullSecondsAtHalfLoad(Discharge(1000, 600, 100, 97, 50)), 0) << "too little";
    EXPECT_EQ(LearnFullSecondsAtHalfLoad({}), 0);

    std::vector<DischargeSample> six;
    for (int i = 0; i < 6; ++i) {
        // The first (an old battery) took 300 s, the last five 600 s.
        const std::vector<DischargeSample> d =
            Discharge(10000 * (i + 1), i == 0 ? 300 : 600, 100, 80, 50);
        six.insert(six.end(), d.begin(), d.end());
    }
    EXPECT_NEAR(LearnFullSecondsAtHalfLoad(six), 3000, 1e-6);
}

class LearnerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_SKIP_WITHOUT_SERVER(GetParam());
        setenv("TZ", "UTC0", 1);
        tzset();
        m_home = std::make_unique<CServiceDbHome>(GetParam());
        ASSERT_TRUE(m_home->ok());
        ASSERT_EQ(m_db.Connect(), 1);
    }
    // One history row at that time, as the recorder stores it.
    void Sample(CHistoryRecorder& recorder, std::time_t at, float charge, int mains) {
        COvfDataGroup stored;
        COvfData load;
        load.m_nID = kItemOutputLoad;
        load.Set_float(25);
        stored.Add(load);
        COvfData capacity;
        capacity.m_nID = kItemBatteryCapacity;
        capacity.Set_float(charge);
        stored.Add(capacity);
        stored.Add(mains, kItemMainsFailed);
        stored.Add(0, kItemDisconnected);
        tm t{};
        gmtime_r(&at, &t);
        SYSTEMTIME s{};
        s.wYear = static_cast<WORD>(t.tm_year + 1900);
        s.wMonth = static_cast<WORD>(t.tm_mon + 1);
        s.wDay = static_cast<WORD>(t.tm_mday);
        s.wHour = static_cast<WORD>(t.tm_hour);
        s.wMinute = static_cast<WORD>(t.tm_min);
        s.wSecond = static_cast<WORD>(t.tm_sec);
        ASSERT_EQ(recorder.Tick(stored, s), 1);
    }

    std::unique_ptr<CServiceDbHome> m_home;
    CServiceDatabase m_db;
};

TEST_P(LearnerTest, ADischargeInTheHistoryGivesTheModel) {
    CRuntimeLearner learner(&m_db);
    const std::time_t now = std::time(nullptr);
    EXPECT_EQ(learner.Learn(now), 0) << "no history yet";
    CHistoryRecorder recorder(&m_db);
    // Ten minutes on battery at a quarter load used 30 points, then the
    // mains came back.
    const std::time_t start = now - 3600;
    Sample(recorder, start - 300, 100, 0);
    for (int minute = 0; minute <= 10; ++minute) {
        Sample(recorder, start + minute * 60, 100 - 3.0f * minute, 1);
    }
    Sample(recorder, start + 900, 70, 0);
    // 600 s for 30 points at 25 % load.
    const double expected = 600 * 100 / 30.0 / std::pow(50.0 / 25, 1.2);
    EXPECT_NEAR(learner.Learn(now), expected, 1);
    // A discharge older than the history window is not asked for.
    EXPECT_EQ(learner.Learn(now + static_cast<std::time_t>(CRuntimeLearner::kDays + 1) * 86400), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, LearnerTest,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
