// Guards the warning engine without its database: missing or corrupt at
// start, the engine still runs, detects a mains failure, warns it by the
// shipped catalogue (or by the copy of the catalogue it last read, when
// there is one) and announces it; the event's row is written once the
// database is back, and the database's catalogue then taken without
// warning again what was warned.
#include <gtest/gtest.h>

#include <filesystem>

#include "contracts/events.h"
#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "warnfixture.h"

namespace {

using warntest::Eventually;

enum class Away { kMissing, kCorrupt };

class NoDatabaseTest : public warntest::EngineFixture, public ::testing::WithParamInterface<Away> {
protected:
    void TakeDatabaseAway(Away how) {
        std::filesystem::rename(m_home.file("gridwarden.mdb"), m_home.file("kept.mdb"));
        if (how == Away::kCorrupt) {
            std::string noise(8192, '\0');
            for (std::size_t i = 0; i < noise.size(); ++i) {
                noise[i] = static_cast<char>((i * 7919 + 13) % 251);
            }
            WriteText(m_home.file("gridwarden.mdb"), noise);
        }
    }
    void BringDatabaseBack() {
        std::filesystem::rename(m_home.file("kept.mdb"), m_home.file("gridwarden.mdb"));
    }
    void StartQuickly() {
        GwWarnOptions options = warntest::Options();
        options.databaseWaitMs = 100;
        options.databaseRetryMs = 50;
        m_warn = std::make_unique<CGwWarn>(options);
        ASSERT_EQ(m_warn->Initialize(), 1) << "the engine runs without its database";
    }
    std::vector<std::string> ResultTexts() {
        std::vector<std::string> texts;
        for (const CWarnResultLog::Record& r : m_home.Results()) {
            texts.push_back(r.text);
        }
        return texts;
    }
};

TEST_P(NoDatabaseTest, AMainsFailureIsWarnedByTheShippedCatalogueAndRecordedOnceItIsBack) {
    Store({{kItemIsWindow, 1}, {kItemRecordEvents, 1}});
    TakeDatabaseAway(GetParam());
    StartQuickly();
    EXPECT_FALSE(Engine().CatalogueFromDatabase());
    MainsFail();
    ASSERT_TRUE(m_service.WaitForCount(kItemEventWarned, 1));
    EXPECT_EQ(m_service.Ints(kItemEventWarned), std::vector<int>{kEventMainsFailed});
    ASSERT_TRUE(m_home.WaitForResults(2));
    EXPECT_EQ(ResultTexts(),
              (std::vector<std::string>{m_home.file("sound/utilfail.wav"), "AC Fail"}))
        << "the shipped sound and pop-up";
    EXPECT_EQ(Engine().PendingEventRows(), 1u) << "kept for the database";

    BringDatabaseBack();
    ASSERT_TRUE(Eventually([&] { return Engine().CatalogueFromDatabase(); }));
    auto events = Rows();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<0>(events[0]), int(kEventMainsFailed));
    // The database's catalogue (no definitions here) is in use, and the
    // failure already warned stays warned.
    EXPECT_TRUE(Engine().Definitions().empty());
    Send({{kItemMainsFailed, 1}});
    EXPECT_EQ(m_service.Ints(kItemEventWarned).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDatabaseTest, ::testing::Values(Away::kMissing, Away::kCorrupt),
                         [](const ::testing::TestParamInfo<Away>& info) {
                             return std::string(info.param == Away::kMissing ? "Missing"
                                                                             : "Corrupt");
                         });

using CatalogueCopyTest = NoDatabaseTest;

TEST_F(CatalogueCopyTest, TheCatalogueLastReadIsUsedAndADamagedCopyIsNot) {
    m_home.Define(kEventMainsFailed, kWarnTypePopup, "Anna", "1", "Mains failed: call Anna");
    Store({{kItemIsWindow, 1}});
    Start();
    ASSERT_TRUE(Engine().CatalogueFromDatabase());
    m_warn.reset();
    const std::string copy = m_home.file("state/catalogue.sql");
    ASSERT_TRUE(FileExists(copy));

    TakeDatabaseAway(Away::kMissing);
    StartQuickly();
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(1));
    EXPECT_EQ(ResultTexts(), std::vector<std::string>{"Mains failed: call Anna"});
    m_warn.reset();

    // Cut short: the shipped catalogue instead.
    const std::string text = ReadText(copy);
    WriteText(copy, text.substr(0, text.size() / 2));
    StartQuickly();
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(2));
    EXPECT_EQ(ResultTexts().back(), "AC Fail");
}

}  // namespace
