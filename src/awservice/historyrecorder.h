// CHistoryRecorder: while history recording is on (item 1544 = 1), one row of
// T_History every recordspace (item 1547) minutes, driven by the service
// window's timer 1; and, once a day, the removal of rows older than
// recorddate (item 1553) days (0 keeps everything).
//
// The sample is kept between ticks and updated from every status item that
// is present: measurements start at 0, indications at -1, the address at
// "127.0.0.1". No row is stored while the UPS is disconnected (568 = 1), nor
// before 568 was ever stored. The address is the remote UPS's (item 1028)
// for a remote link (1025 = 2), else "127.0.0.1".
//
// Numbers are written with '.' whatever the locale. Runs on the service
// window's thread; the database is shared (servicedatabase.h).
#pragma once

#include <ctime>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"
#include "eventdb/historytable.h"

class CServiceDatabase;

class AW_EXPORT CHistoryRecorder {
public:
    // Measurements start at 0, indications at -1, the address at "127.0.0.1".
    using Sample = HistorySample;

    // db may be null (every tick then only logs).
    explicit CHistoryRecorder(CServiceDatabase* db) : m_pDb(db) {}

    // The history timer's period for the stored values: 1547 minutes in ms
    // when 1544 is 1 and 1547 is present (at least 1 minute, at most what a
    // timer can hold), else 0 (the timer stays off).
    static int TimerIntervalMs(const COvfDataGroup& stored);

    // One tick at local time now: updates the sample and inserts its row
    // when the UPS is connected. 1 when a row was stored, 0 otherwise (no
    // database, disconnected, the insert failed: logged).
    int Tick(const COvfDataGroup& stored, const SYSTEMTIME& now);

    // Removes rows older than recorddate days before now, when a day has
    // passed since the last removal (or the clock went back before it), or
    // on the first call. 1 when rows were removed or none had to be, 0 when
    // the statement failed or there is no database.
    int PurgeIfDue(const COvfDataGroup& stored, std::time_t now);

    const Sample& Kept() const { return m_sample; }

private:
    void Update(const COvfDataGroup& stored);

    CServiceDatabase* m_pDb;
    Sample m_sample;
    std::time_t m_lastPurge = 0;
    bool m_purged = false;
};
