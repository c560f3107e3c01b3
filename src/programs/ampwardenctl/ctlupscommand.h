// "ampwardenctl command": the UPS's instant commands that the UPS module's
// server offers (NUT's names: test.battery.start.quick, ...), given to the
// module over the channel as the schedules and the shutdown sequence give
// theirs. Root may always run them; a member of the service's group only
// when the settings allow instant commands ([NETWORK] instcmd=1), as a
// monitoring computer may.
#pragma once

#include <string>
#include <vector>

#include "contracts/ovfdatagroup.h"

struct CtlUpsCommand {
    std::string name;
    std::string description;
};

// The commands offered, in the server's order.
std::vector<CtlUpsCommand> OfferedUpsCommands();

// Whether this account may run them: root, or instcmd=1 in settingsFile.
bool MayRunUpsCommands(bool root, const std::string& settingsFile);

// The group that asks the module for the command; false for a name that is
// not offered.
bool UpsCommandGroup(const std::string& name, COvfDataGroup* group);
