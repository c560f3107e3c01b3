// Estimating the runtime from a battery model.
#include "gwcomm/batteryruntime.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "contracts/items.h"

namespace {

constexpr double kHalfLoad = 50;
constexpr double kSecondsPerMinute = 60;

double LoadFactor(double loadPercent) {
    return std::pow(kHalfLoad / std::max(loadPercent, kLeastLoadPercent), kPeukert);
}

}  // namespace

BatteryModel BatteryModelOf(const COvfDataGroup& stored) {
    BatteryModel model;
    const int set = stored.GetIndex(kItemBatteryMinutes);
    if (set >= 0 && stored.GetAt(set).Get_int() > 0) {
        model.fullSecondsAtHalfLoad = stored.GetAt(set).Get_int() * kSecondsPerMinute;
        model.source = kRuntimeEstimatedSet;
        return model;
    }
    const int learnt = stored.GetIndex(kItemBatteryModelLearnt);
    if (learnt >= 0 && std::isfinite(stored.GetAt(learnt).Get_float()) &&
        stored.GetAt(learnt).Get_float() > 0) {
        model.fullSecondsAtHalfLoad = stored.GetAt(learnt).Get_float();
        model.source = kRuntimeEstimatedLearnt;
    }
    return model;
}

int EstimateRuntimeSeconds(const BatteryModel& model, double chargePercent, double loadPercent) {
    if (!(model.fullSecondsAtHalfLoad > 0) || !std::isfinite(chargePercent) ||
        !std::isfinite(loadPercent)) {
        return -1;
    }
    const double seconds = model.fullSecondsAtHalfLoad * std::clamp(chargePercent, 0.0, 100.0) /
                           100 * LoadFactor(loadPercent);
    return seconds >= INT_MAX ? INT_MAX : static_cast<int>(std::lround(seconds));
}

double FullSecondsAtHalfLoad(double seconds, double chargeUsedPercent, double loadPercent) {
    if (!(seconds > 0) || !(chargeUsedPercent > 0) || !std::isfinite(loadPercent)) {
        return 0;
    }
    return seconds * 100 / chargeUsedPercent / LoadFactor(loadPercent);
}
