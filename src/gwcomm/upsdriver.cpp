// Names of the UPS commands for log lines.
#include "gwcomm/upsdriver.h"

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
