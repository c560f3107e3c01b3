// The default sound descriptions.
#include "awservice/defaultsounds.h"

#include "contracts/events.h"
#include "eventdb/warndefinitiontable.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/watch.h"

namespace {

struct DefaultSound {
    UINT event;
    const char* file;
};

// The catalogue's order: the conditions begun, then cleared.
constexpr DefaultSound kSounds[] = {
    {kEventBatteryLow, "batlowfaile.wav"},
    {kEventMainsFailed, "utilfail.wav"},
    {kEventUpsTurnOff, "closeups.wav"},
    {kEventBypass, "bypass.wav"},
    {kEventOverheat, "tempfaile.wav"},
    {kEventOverload, "overload.wav"},
    {kEventUpsFailed, "upsfailed.wav"},
    {kEventDisconnected, "disconnect.wav"},
    {kEventSelfTest, "testing.wav"},
    {ClearingEventOf(kEventBatteryLow), "batlowsucce.wav"},
    {ClearingEventOf(kEventMainsFailed), "utilsucce.wav"},
    {ClearingEventOf(kEventUpsTurnOff), "nocloseups.wav"},
    {ClearingEventOf(kEventBypass), "nobypass.wav"},
    {ClearingEventOf(kEventOverheat), "tempsucce.wav"},
    {ClearingEventOf(kEventOverload), "nooverload.wav"},
    {ClearingEventOf(kEventUpsFailed), "upssucce.wav"},
    {ClearingEventOf(kEventDisconnected), "connect.wav"},
    {ClearingEventOf(kEventSelfTest), "testover.wav"},
};

}  // namespace

int RestoreDefaultSounds(COvDB& db) {
    CWarnDefinitionTable table(db);
    for (const DefaultSound& sound : kSounds) {
        const int event = static_cast<int>(sound.event);
        if (!table.SetText(kWarnTypeSound, event, sound.file, 1)) {
            WatchLine("AwService.exe", kWatchWarning, "SQL=%s-------------------------Fail!",
                      CWarnDefinitionTable::SetTextStatement(kWarnTypeSound, event, sound.file, 1)
                          .c_str());
            return 0;
        }
    }
    return 1;
}
