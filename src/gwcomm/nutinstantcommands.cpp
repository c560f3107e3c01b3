// Instant commands: only those offered, only those the client's account may
// run.
#include "gwcomm/nutcommands.h"
#include "gwcomm/upsserver.h"
#include "ovapi/watch.h"

namespace {
constexpr const char* kModule = "GwComm.dll";
}

bool CNutCommands::Offers(const std::string& command) const {
    for (const std::string& k : m_settings.commands) {
        if (k == command) {
            return true;
        }
    }
    return false;
}

void CNutCommands::InstCmd(Request& r) {
    if (!NamesOurUps(r, 1)) {
        return;
    }
    if (r.words.size() < 3) {
        r.Error("INVALID-ARGUMENT");
        return;
    }
    const std::string& name = r.words[2];
    const char* from = r.client.address.c_str();
    if (!r.client.account->MayRun(name)) {
        WatchLine(
            kModule, kWatchWarning,
            "UPS server: instant command \"%s\" from %s refused: its account may not run it\n",
            name.c_str(), from);
        r.Error("ACCESS-DENIED");
        return;
    }
    if (!Offers(name)) {
        r.Error("CMD-NOT-SUPPORTED");
        return;
    }
    WatchLine(kModule, kWatchProgress, "UPS server: instant command \"%s\" from %s\n", name.c_str(),
              from);
    UpsCommand command;
    if (m_runCommand && NutCommandToUpsCommand(name, command) && m_runCommand(command)) {
        r.Reply("OK");
    } else {
        r.Error("INSTCMD-FAILED");
    }
}
