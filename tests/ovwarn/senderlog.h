// The senders' warnings shown on standard error, for the tests that read
// them: a watch-log table in a namespace of the test process's own, with the
// senders' module stored at level 100 before any test runs.
#pragma once

#include <gtest/gtest.h>

#include "ovapi/processpath.h"
#include "ovapi/watch.h"
#include "support/tempdir.h"

namespace sendertest {

class SenderLogEnvironment : public ::testing::Environment {
public:
    explicit SenderLogEnvironment(std::string tag) : m_tag(std::move(tag)) {}
    void SetUp() override {
        UseOwnNamespace("t_" + m_tag + "_");
        ProgramHome home(m_tag + "log");
        WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"), "[OVWARND.dll]\nLEVEL=100\n");
        InitWatch("OVWARND.dll", kWatchDetail);
        Watch("the log of this test\n");
    }

private:
    std::string m_tag;
};

}  // namespace sendertest
