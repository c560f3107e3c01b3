// CRuntimeLearner: the battery model of a UPS that reports no runtime,
// learnt from the discharges recorded in T_History: every run of samples on
// battery (the mains failed) that lasted long enough and used enough of the
// charge says how long a full battery lasts at half load (batteryruntime.h);
// the mean of the last few is the model. The service publishes it as item
// 554 at start and every hour, and the UPS module estimates the runtime from
// it while the user has set no model of their own. A history that records
// no discharge (recording off, no mains failure yet) learns nothing.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "contracts/export.h"

class CServiceDatabase;
class COvLMsg;

struct DischargeSample {
    std::time_t at = 0;
    double loadPercent = 0;
    double chargePercent = 0;
    int mainsFailed = 0;
};

// The model from samples in time order: seconds of a full battery at half
// load, 0 when no discharge says anything.
AW_EXPORT double LearnFullSecondsAtHalfLoad(const std::vector<DischargeSample>& samples);

class AW_EXPORT CRuntimeLearner {
public:
    // db may be null (nothing is learnt then).
    explicit CRuntimeLearner(CServiceDatabase* db) : m_pDb(db) {}

    // The model from the history of the last kDays days before now; 0 when
    // none (or no database: logged).
    double Learn(std::time_t now);
    // Learns and publishes item 554 when there is a model: 1 sent.
    int Publish(COvLMsg& member, std::time_t now);

    static constexpr int kDays = 90;
    // A discharge counts when it lasted this long and used this much.
    static constexpr double kLeastSeconds = 120;
    static constexpr double kLeastChargeUsed = 5;
    static constexpr std::size_t kDischarges = 5;

private:
    CServiceDatabase* m_pDb;
};
