// The runtime of a UPS that reports none, estimated from its charge and its
// load against a battery model: the seconds a full battery lasts at half
// load, set by the user (CONFIG batteryminutes, item 1038) or learnt by the
// service from the discharges recorded in the history (item 554). A lead
// battery gives less of its charge the faster it is drawn (Peukert): the
// runtime falls with the load to the power of kPeukert, so a model learnt at
// one load serves another.
#pragma once

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

struct BatteryModel {
    double fullSecondsAtHalfLoad = 0;  // 0: no model
    int source = 0;                    // kRuntimeEstimatedSet or ...Learnt
};

inline constexpr double kPeukert = 1.2;
// Below this the UPS's own draw dominates: a lower load counts as this.
inline constexpr double kLeastLoadPercent = 5;

// The user's model when one is set, else the learnt one, from the stored
// values; fullSecondsAtHalfLoad 0 when there is neither.
AW_EXPORT BatteryModel BatteryModelOf(const COvfDataGroup& stored);

// Seconds left at that charge and load, or -1 without a model.
AW_EXPORT int EstimateRuntimeSeconds(const BatteryModel& model, double chargePercent,
                                     double loadPercent);

// The model of one discharge: seconds on battery, the charge it used (in
// percent points) and its mean load. 0 when they say nothing.
AW_EXPORT double FullSecondsAtHalfLoad(double seconds, double chargeUsedPercent,
                                       double loadPercent);
