// Where a power-off or hibernation request goes. The real backend asks
// logind over the system D-Bus; the environment variable
// AMPWARDEN_POWER_BACKEND selects another one for tests and the demo:
//   unset, empty or "logind"  the real backend
//   "record:FILE"             append the request to FILE, contact nothing
//   "refuse"                  refuse every request, contact nothing
// Any other value refuses too (and says so in the watch log): a mistyped
// test setting must never reach the real machine.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"
#include "contracts/poweraction.h"
#include "contracts/wintypes.h"

struct PowerRequest {
    PowerAction action = PowerAction::kPowerOff;
    int mode = 0;    // the power-off tool's mode (0 for hibernation)
    UINT flags = 0;  // exit flags (powerflags.h); a force bit overrides inhibitors
};

class AW_EXPORT COvPowerBackend {
public:
    virtual ~COvPowerBackend() = default;

    // Asks for the action. Returns 1 when the request was accepted, 0 when
    // it was refused or could not be delivered (the reason goes to the watch
    // log). Acceptance does not mean the machine is already down.
    virtual int Request(const PowerRequest& request) = 0;

    // The backend that AMPWARDEN_POWER_BACKEND selects (see above).
    static std::unique_ptr<COvPowerBackend> Create();
    // The same for a given setting value (null: unset).
    static std::unique_ptr<COvPowerBackend> CreateFor(const char* setting);

    // The line the recording backend writes for a request, with its "\n":
    // "<action> mode=<mode> flags=<flags>", action "poweroff" or "hibernate".
    static std::string Describe(const PowerRequest& request);
};
