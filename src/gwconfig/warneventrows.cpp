// The event rows of the sound and telephone pages.
#include "gwconfig/warneventrows.h"

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"

namespace {

constexpr WarnEventRow kRows[] = {
    {kStrEventBatteryLow, kItemSoundFileBat, kItemTelFileBat},
    {kStrEventBatteryNormal, kItemSoundFileBatC, kItemTelFileBatC},
    {kStrEventAcFail, kItemSoundFileVolt, kItemTelFileVolt},
    {kStrEventAcNormal, kItemSoundFileVoltC, kItemTelFileVoltC},
    {kStrEventRemoteShutdown, kItemSoundFilePower, kItemTelFilePower},
    {kStrEventRemoteShutdownCancelled, kItemSoundFilePowerC, kItemTelFilePowerC},
    {kStrEventBypass, kItemSoundFileBypass, kItemTelFileBypass},
    {kStrEventBypassNormal, kItemSoundFileBypassC, kItemTelFileBypassC},
    {kStrEventOverheat, kItemSoundFileHot, kItemTelFileHot},
    {kStrEventTemperatureNormal, kItemSoundFileHotC, kItemTelFileHotC},
    {kStrEventOverload, kItemSoundOverload, kItemTelOverload},
    {kStrEventLoadNormal, kItemSoundOverloadC, kItemTelOverloadC},
    {kStrEventUpsFail, kItemSoundFileFailure, kItemTelFileFailure},
    {kStrEventUpsNormal, kItemSoundFileFailureC, kItemTelFileFailureC},
    {kStrEventDisconnected, kItemSoundFileCommStop, kItemTelFileCommStop},
    {kStrEventConnected, kItemSoundFileCommStopC, kItemTelFileCommStopC},
    {kStrEventTesting, kItemSoundFileTest, kItemTelFileTest},
    {kStrEventNotTesting, kItemSoundFileTestC, kItemTelFileTestC},
};

constexpr std::size_t kContactSignalRows = 4;

}  // namespace

std::span<const WarnEventRow> WarnEventRows(int upsType) {
    return upsType == 1 ? std::span<const WarnEventRow>(kRows, kContactSignalRows)
                        : std::span<const WarnEventRow>(kRows);
}
