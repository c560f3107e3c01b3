// The default sound descriptions.
#include "awservice/defaultsounds.h"

#include <cstdio>

#include "contracts/events.h"
#include "ovapi/watch.h"
#include "ovdb/ovdb.h"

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
    for (const DefaultSound& sound : kSounds) {
        char sql[200];
        std::snprintf(sql, sizeof sql,
                      "update t_warndef set wd_desc='%s',wd_active =1 where et_id=%u and wt_id=4",
                      sound.file, sound.event);
        if (db.ExecuteSQL(sql) == 0) {
            InitWatch("AwService.exe", kWatchWarning);
            Watch("SQL=%s-------------------------Fail!", sql);
            return 0;
        }
    }
    return 1;
}
