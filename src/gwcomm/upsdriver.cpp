// Names of the UPS commands for log lines, and what a snapshot says.
#include "gwcomm/upsdriver.h"

namespace {

// Below this an output counts as off.
constexpr float kOutputOffVolts = 20.0f;

}  // namespace

bool IsOutputOff(const UpsStatus& s) {
    return s.outputOff != 0 || (s.shutdownActive != 0 && s.measured && s.outputVoltageKnown &&
                                s.outputVoltage < kOutputOffVolts);
}

const char* UpsCommandName(UpsCommandKind kind) {
    switch (kind) {
        case UpsCommandKind::TestQuick:
            return "TestQuick";
        case UpsCommandKind::TestUntilLow:
            return "TestUntilLow";
        case UpsCommandKind::TestMinutes:
            return "TestMinutes";
        case UpsCommandKind::CancelTest:
            return "CancelTest";
        case UpsCommandKind::TurnOff:
            return "TurnOff";
        case UpsCommandKind::TurnOffRestore:
            return "TurnOffRestore";
        case UpsCommandKind::CancelTurnOff:
            return "CancelTurnOff";
        case UpsCommandKind::BeeperToggle:
            return "BeeperToggle";
    }
    return "?";
}
