// The UPS's commands.
#include "ctlupscommand.h"

#include "gwcomm/networksettings.h"
#include "gwcomm/upscommanddecoder.h"
#include "gwcomm/upsserver.h"

namespace {

std::string Description(const std::string& name) {
    struct Row {
        const char* name;
        const char* text;
    };
    static const Row rows[] = {
        {"test.battery.start.quick", "start a short battery test"},
        {"test.battery.start.deep", "test the battery until it is low"},
        {"test.battery.stop", "stop a battery test"},
        {"shutdown.stop", "cancel a turn-off of the UPS"},
        {"beeper.toggle", "switch the UPS's beeper on or off"},
    };
    for (const Row& r : rows) {
        if (name == r.name) {
            return r.text;
        }
    }
    return "";
}

}  // namespace

std::vector<CtlUpsCommand> OfferedUpsCommands() {
    std::vector<CtlUpsCommand> commands;
    for (const std::string& name : UpsServerSettings().commands) {
        commands.push_back({name, Description(name)});
    }
    return commands;
}

bool MayRunUpsCommands(bool root, const std::string& settingsFile) {
    if (root) {
        return true;
    }
    UpsServerSettings settings;
    ReadServerFileSettings(settings, settingsFile);
    return settings.allowCommands;
}

bool UpsCommandGroup(const std::string& name, COvfDataGroup* group) {
    bool offered = false;
    for (const std::string& n : UpsServerSettings().commands) {
        offered = offered || n == name;
    }
    UpsCommand command;
    COvfData item;
    if (!offered || !NutCommandToUpsCommand(name, command) || !EncodeUpsCommand(command, item)) {
        return false;
    }
    group->RemoveAll();
    group->Add(item);
    return true;
}
