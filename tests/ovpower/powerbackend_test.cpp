// Guards the choice of power backend (only an unset or "logind" setting may
// reach the system) and what the recording backend writes. No test here
// ever sends a request to the logind backend.
#include "ovpower/powerbackend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ovpower/logindpowerbackend.h"
#include "ovpower/recordpowerbackend.h"
#include "ovpower/refusepowerbackend.h"
#include "support/tempdir.h"

namespace {

class PowerBackendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    TempDir m_dir{"power"};
};

TEST_F(PowerBackendTest, SettingSelectsTheBackendAndUnknownValuesNeverReachTheSystem) {
    struct Case {
        const char* setting;
        bool logind;
        bool record;
    } cases[] = {
        {nullptr, true, false},          {"", true, false},        {"logind", true, false},
        {"record:/tmp/x", false, true},  {"refuse", false, false}, {"record:", false, false},
        {"recrod:/tmp/x", false, false}, {"LOGIND", false, false},
    };
    for (const Case& c : cases) {
        auto backend = COvPowerBackend::CreateFor(c.setting);
        ASSERT_NE(backend, nullptr);
        const char* name = c.setting != nullptr ? c.setting : "(unset)";
        EXPECT_EQ(dynamic_cast<CLogindPowerBackend*>(backend.get()) != nullptr, c.logind) << name;
        EXPECT_EQ(dynamic_cast<CRecordPowerBackend*>(backend.get()) != nullptr, c.record) << name;
        if (!c.logind && !c.record) {
            EXPECT_NE(dynamic_cast<CRefusePowerBackend*>(backend.get()), nullptr) << name;
        }
    }
}

TEST_F(PowerBackendTest, RecordingAppendsOneLinePerRequest) {
    std::string file = m_dir.file("power.log");
    auto backend = COvPowerBackend::CreateFor(("record:" + file).c_str());
    PowerRequest off;
    off.mode = 2;
    off.flags = 13;
    PowerRequest hibernate;
    hibernate.action = PowerAction::kHibernate;
    hibernate.flags = 4;
    EXPECT_EQ(backend->Request(off), 1);
    EXPECT_EQ(backend->Request(hibernate), 1);
    EXPECT_EQ(ReadText(file), "poweroff mode=2 flags=13\nhibernate mode=0 flags=4\n");
}

TEST_F(PowerBackendTest, AnUnwritableRecordFileOrTheRefusingBackendRefuses) {
    PowerRequest off;
    EXPECT_EQ(CRecordPowerBackend(m_dir.file("no/such/dir/power.log")).Request(off), 0);
    EXPECT_EQ(COvPowerBackend::CreateFor("refuse")->Request(off), 0);
    EXPECT_EQ(COvPowerBackend::CreateFor("bogus")->Request(off), 0);
}

}  // namespace
