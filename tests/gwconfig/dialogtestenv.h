// Shared ground for the tests of the warning, receiver, event-log and
// schedule dialogs: a program directory (AMPWARDEN_HOME) and channel
// namespace of the test process's own, with the dialogs' watch log on at
// every level so that tests can read what it wrote. Install it once per
// test binary, before anything logs:
//   const bool kInstalled = (DialogTestEnvironment::Install(), true);
// The directory goes when the binary ends, also when it only listed its
// tests (as CTest has it do at every build).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ovapi/processpath.h"
#include "support/tempdir.h"

class DialogTestEnvironment : public ::testing::Environment {
public:
    static TempDir& Home() {
        static TempDir* home = new TempDir("dialogs");
        return *home;
    }
    static void Install() {
        UseOwnNamespace("t_dialogs_");
        setenv("AMPWARDEN_HOME", Home().path().c_str(), 1);
        // Kept alive to the end for the tests' static objects; removed then.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Home().path(), ignored);
        });
        WriteText(Home().file(ProgramBaseName() + "_OvDebug.ini"),
                  "[GwConfig.dll]\nLEVEL=100\n[OVWARND.dll]\nLEVEL=100\n[OvDB.dll]\nLEVEL=300\n");
        ::testing::AddGlobalTestEnvironment(new DialogTestEnvironment);
    }
    void TearDown() override {
        shm_unlink(
            ("/" + std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "OvDebug_" + ProgramBaseName())
                .c_str());
    }
};
