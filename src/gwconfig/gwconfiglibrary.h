// CGwConfigLibrary: what every dialog of the library shares, one per process:
// the channel member through which the dialogs take their snapshot and send
// their groups, the event database, the UPS type that decides which pages
// and rows show, and the titles of the dialogs open now (so that the console
// can close them when the service quits).
//
// The first CGwConfig sets it up and the last one destroyed takes it down;
// every call here is for the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwconfig/settingssnapshot.h"

class COvDB;
class COvLMsg;

class AW_EXPORT CGwConfigLibrary {
public:
    // What setting up did: whether the engine joined the channel and the
    // database connected (each false also when it was set up before and
    // failed then).
    struct Setup {
        bool engineJoined = false;
        bool databaseConnected = false;
        bool firstUse = false;  // this call created the shared state
    };
    // Counts one user more; on the first, joins the channel and, when that
    // worked, connects the database (as the installation's settings say).
    static Setup Acquire();
    // Counts one user less; the last takes everything down.
    static void Release();

    // The engine, null when it could not join; the database object, null
    // when it was never made (the engine failed) and present, unconnected,
    // when connecting failed.
    static COvLMsg* Engine();
    static COvDB* Database();
    static bool DatabaseConnected();

    // The values stored on the channel now; empty without an engine.
    static CSettingsSnapshot Snapshot();
    // Sends a group on the channel. false without an engine or when the
    // channel refused it (logged by the engine).
    static bool Send(const COvfDataGroup& group);

    // How many link test answers (776) came since the engine joined.
    static unsigned LinkTestAnswers();

    // 1 contact signals, 0 measurements.
    static int UpsType();
    static void SetUpsType(int type);

    // A top-level dialog opening replaces the list by its title; a nested
    // one adds its title.
    static void TopLevelOpened(const std::string& title);
    static void NestedOpened(const std::string& title);
    static std::vector<std::string> OpenTitles();

    // How long one step of the link test's and the search's progress bars
    // lasts (1000 ms; tests make it shorter).
    static int ProgressStepMs();
    static void SetProgressStepMs(int ms);
};
