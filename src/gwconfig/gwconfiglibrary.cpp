// The library-wide state of GwConfig.
#include "gwconfig/gwconfiglibrary.h"

#include <algorithm>

#include "contracts/channels.h"
#include "gwconfig/configengine.h"
#include "ovapi/watch.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"

namespace {

constexpr const char* kModule = "GwConfig.dll";
constexpr int kDefaultStepMs = 1000;

struct Shared {
    int users = 0;
    std::unique_ptr<CConfigEngine> engine;
    std::unique_ptr<COvDB> database;
    bool databaseConnected = false;
    int upsType = 0;
    std::vector<std::string> titles;
    int stepMs = kDefaultStepMs;
};

Shared& State() {
    static Shared shared;
    return shared;
}

}  // namespace

CGwConfigLibrary::Setup CGwConfigLibrary::Acquire() {
    Shared& s = State();
    Setup setup;
    setup.firstUse = s.users++ == 0;
    if (!s.engine) {
        auto engine = std::make_unique<CConfigEngine>();
        if (engine->InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128) != 0) {
            s.engine = std::move(engine);
        } else {
            WatchLine(kModule, kWatchError, "the dialogs cannot join the channel %s",
                      kMainChannelName);
            return setup;
        }
    }
    setup.engineJoined = true;
    if (!s.database) {
        s.database = std::make_unique<COvDB>();
        s.databaseConnected = ConnectConfigured(*s.database) != 0;
        if (!s.databaseConnected) {
            WatchLine(kModule, kWatchError, "the dialogs cannot connect to the event database");
        }
    }
    setup.databaseConnected = s.databaseConnected;
    return setup;
}

void CGwConfigLibrary::Release() {
    Shared& s = State();
    if (s.users > 0 && --s.users == 0) {
        s.engine.reset();
        s.database.reset();
        s.databaseConnected = false;
        s.titles.clear();
    }
}

COvLMsg* CGwConfigLibrary::Engine() {
    return State().engine.get();
}

COvDB* CGwConfigLibrary::Database() {
    return State().database.get();
}

bool CGwConfigLibrary::DatabaseConnected() {
    return State().databaseConnected;
}

CSettingsSnapshot CGwConfigLibrary::Snapshot() {
    COvfDataGroup group;
    if (COvLMsg* engine = Engine()) {
        engine->GetData(group);
    }
    return CSettingsSnapshot(std::move(group));
}

bool CGwConfigLibrary::Send(const COvfDataGroup& group) {
    COvLMsg* engine = Engine();
    return engine != nullptr && engine->SendMsg(group, 0) == 1;
}

int CGwConfigLibrary::UpsType() {
    return State().upsType;
}

void CGwConfigLibrary::SetUpsType(int type) {
    State().upsType = type == 1 ? 1 : 0;
}

void CGwConfigLibrary::TopLevelOpened(const std::string& title) {
    State().titles = {title};
}

void CGwConfigLibrary::NestedOpened(const std::string& title) {
    std::vector<std::string>& titles = State().titles;
    if (std::find(titles.begin(), titles.end(), title) == titles.end()) {
        titles.push_back(title);
    }
}

std::vector<std::string> CGwConfigLibrary::OpenTitles() {
    return State().titles;
}

unsigned CGwConfigLibrary::LinkTestAnswers() {
    return State().engine ? State().engine->LinkTestAnswers() : 0;
}

int CGwConfigLibrary::ProgressStepMs() {
    return State().stepMs;
}

void CGwConfigLibrary::SetProgressStepMs(int ms) {
    State().stepMs = ms > 0 ? ms : kDefaultStepMs;
}
