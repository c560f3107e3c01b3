// CHistoryTable: T_History, one row per stored measurement sample, written
// by the service's history recorder and read in time order by the history
// chart, the battery-model learner and ampwardenctl, each with the columns
// it needs.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvDB;

// The values of one row but its time. A sample not measured yet holds 0 for
// the measurements, -1 (unknown) for the indications and the local address;
// a read leaves the columns it was not asked for so.
struct AW_EXPORT HistorySample {
    float inputVoltage = 0;             // H_srdy
    float inputFrequency = 0;           // H_srpl
    float outputVoltage = 0;            // H_scdy
    float outputFrequency = 0;          // H_scpl
    float outputLoad = 0;               // H_scfz, percent
    float batteryCapacity = 0;          // H_dcrl, percent
    float temperature = 0;              // H_jnwd
    int batteryVoltage = 0;             // H_Dcdy
    int mains = -1;                     // H_sdsrzs: 1 the mains failed (on battery)
    int batteryLow = -1;                // H_dcdyzs
    int bypass = -1;                    // H_plzs
    int upsFailed = -1;                 // H_gzzs
    int upsType = -1;                   // H_upslxzs
    int testing = -1;                   // H_csztzs
    int shutdown = -1;                  // H_gjjhzs: the UPS turns off
    int beeper = -1;                    // H_lbjhzs
    int disconnected = -1;              // H_upsdxzs
    std::string address = "127.0.0.1";  // H_IP: the UPS's server, for a remote UPS
};

// A column beside H_date and the member of the sample that holds it (one
// of the three kinds).
struct HistoryColumn {
    const char* name;
    float HistorySample::*real;
    int HistorySample::*integer;
    std::string HistorySample::*text;
};

class AW_EXPORT CHistoryTable {
public:
    // The columns a reader asks for.
    enum class Columns {
        kAll,
        kChart,      // input and output voltage, load, battery capacity
        kDischarge,  // load, battery capacity, mains, disconnected
    };
    using Visit = std::function<void(const SYSTEMTIME& date, const HistorySample& sample)>;

    explicit CHistoryTable(COvDB& db) : m_db(db) {}

    // The columns beside H_date, in the table's order.
    static std::span<const HistoryColumn> AllColumns();

    // The row of sample taken at date; every number with '.' whatever the
    // locale, the measurements with two decimals.
    static std::string InsertStatement(const SYSTEMTIME& date, const HistorySample& sample);
    bool Insert(const SYSTEMTIME& date, const HistorySample& sample);
    // Removes the rows before that local time.
    static std::string PurgeStatement(const SYSTEMTIME& before);
    bool Purge(const SYSTEMTIME& before);

    // Calls visit for every sample from from (and up to to, when given; both
    // inclusive), in time order, with the columns asked for. false when the
    // query failed (visit never called).
    bool Samples(Columns columns, const SYSTEMTIME& from, const SYSTEMTIME* to, const Visit& visit);
    static std::string SamplesStatement(Columns columns, const SYSTEMTIME& from,
                                        const SYSTEMTIME* to);

private:
    COvDB& m_db;
};
