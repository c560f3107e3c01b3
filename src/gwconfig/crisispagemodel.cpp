// The crisis page's rules.
#include "gwconfig/crisispagemodel.h"

#include <limits>

#include "contracts/items.h"
#include "gwconfig/settingtext.h"

CCrisisPageModel::CCrisisPageModel(int upsType) : m_upsType(upsType == 1 ? 1 : 0) {
    using K = RowKind;
    // Each delay accepts what the settings table allows for it.
    auto row = [](RowKind kind, UINT switchItem, UINT delayItem, const char* label,
                  const char* unit, bool onlyTypeZero) {
        const SettingLimits limits = SettingLimitsOf(delayItem);
        return Row{kind, switchItem,    delayItem,      label,
                   unit, limits.lowest, limits.highest, onlyTypeZero};
    };
    m_rows = {
        row(K::kAcFailure, kItemIsAcFailDelay, kItemIsAcFailDelayTime, "When AC failure Keep on",
            "Mins", false),
        row(K::kBatteryLow, kItemIsLowVolt, kItemIsLowVoltTime, "When Battery Volt low Keep on",
            "Seconds", false),
        row(K::kCapacity, kItemIsBatTemp, kItemIsBatTempTime, "Battery capability<", "Mins", false),
        row(K::kUpsTurnOff, kItemIsPowerPc, kItemIsPowerPcTime, "When UPS will turnoff  Keep on",
            "Mins", true),
        row(K::kDisconnect, kItemIsCommStop, kItemIsCommStopTime, "When UPS Disconnect  Keep on",
            "Mins", true),
        row(K::kOverheat, kItemIsHot, kItemIsHotTime, "When UPS Overheat(>65)  Keep on", "Mins",
            true),
        row(K::kOverload, kItemIsOverload, kItemIsOverloadTime, "When UPS Overload(>100%) Keep on",
            "Mins", true),
        row(K::kBypass, kItemIsBypass, kItemIsBypassTime, "When UPS Bypass Keep on", "Mins", true),
        row(K::kFailure, kItemIsFailure, kItemIsFailureTime, "When UPS Failure  Keep on", "Mins",
            true),
    };
    Row runtime = row(K::kRuntimeLow, kItemIsRuntime, kItemIsRuntimeTime, "When runtime left <",
                      "Mins", true);
    runtime.thresholdItem = kItemIsRuntimeMin;
    runtime.thresholdUnit = "Mins Keep on";
    runtime.thresholdLowest = SettingLimitsOf(kItemIsRuntimeMin).lowest;
    runtime.thresholdHighest = SettingLimitsOf(kItemIsRuntimeMin).highest;
    m_rows.push_back(runtime);
    Load(CSettingsSnapshot());
}

CCrisisPageModel::Row& CCrisisPageModel::RowOf(RowKind kind) {
    for (Row& row : m_rows) {
        if (row.kind == kind) {
            return row;
        }
    }
    return m_rows.front();
}

bool CCrisisPageModel::Shown(const Row& row) const {
    return row.kind != RowKind::kCapacity && !(row.onlyTypeZero && m_upsType == 1);
}

bool CCrisisPageModel::DelayEnabled(const Row& row) const {
    return Shown(row) && row.kind != RowKind::kBatteryLow && row.on;
}

void CCrisisPageModel::Load(const CSettingsSnapshot& s) {
    m_snapAction = s.Int(kItemCloseType, 0);
    m_snapPercent = s.Int(kItemIsBatTempPer, 50);
    action = m_snapAction;
    capacityPercent = m_snapPercent;
    for (Row& row : m_rows) {
        if (row.onlyTypeZero && m_upsType == 1) {
            continue;
        }
        int fallback = row.kind == RowKind::kCapacity     ? 2
                       : row.kind == RowKind::kBatteryLow ? 1
                       : row.kind == RowKind::kRuntimeLow ? 1
                                                          : 0;
        row.snapOn = s.Int(row.switchItem, 0) != 0;
        row.snapDelay = s.Int(row.delayItem, fallback);
        row.on = row.snapOn;
        row.delay = std::to_string(row.snapDelay);
        if (row.thresholdItem != 0) {
            row.snapThreshold = s.IntOrDefault(row.thresholdItem);
            row.threshold = std::to_string(row.snapThreshold);
        }
    }
}

PageSave CCrisisPageModel::Save() {
    // Only a delay the user can change is checked: a hidden or locked one
    // goes back as it came.
    for (Row& row : m_rows) {
        if (!DelayEnabled(row)) {
            continue;
        }
        std::string message;
        if (!ParseIntegerField(row.delay, row.lowest, row.highest, &message)) {
            if (row.kind == RowKind::kAcFailure) {
                row.delay = "1";
            }
            return PageSave::Refuse(message);
        }
        if (row.thresholdItem != 0 && !ParseIntegerField(row.threshold, row.thresholdLowest,
                                                         row.thresholdHighest, &message)) {
            return PageSave::Refuse(message);
        }
    }
    auto delayOf = [](const Row& row) {
        return ParseIntegerField(row.delay, std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max(), nullptr)
            .value_or(row.snapDelay);
    };
    COvfDataGroup group;
    if (m_upsType == 0) {
        for (const Row& row : m_rows) {
            if (!row.onlyTypeZero) {
                continue;
            }
            group.Add(static_cast<short>(row.on), row.switchItem);
            if (row.on) {
                group.Add(delayOf(row), row.delayItem);
                if (row.thresholdItem != 0) {
                    group.Add(ParseIntegerField(row.threshold, row.thresholdLowest,
                                                row.thresholdHighest, nullptr)
                                  .value_or(row.snapThreshold),
                              row.thresholdItem);
                }
            }
        }
    }
    group.Add(action, kItemCloseType);
    for (RowKind kind : {RowKind::kAcFailure, RowKind::kBatteryLow}) {
        const Row& row = RowOf(kind);
        group.Add(static_cast<short>(row.on), row.switchItem);
        if (row.on && delayOf(row) != row.snapDelay) {
            group.Add(delayOf(row), row.delayItem);
        }
    }
    const Row& capacity = RowOf(RowKind::kCapacity);
    group.Add(static_cast<short>(capacity.on), capacity.switchItem);
    if (capacity.on) {
        group.Add(capacityPercent, kItemIsBatTempPer);
        group.Add(delayOf(capacity), capacity.delayItem);
    }
    group.Add(1, kItemCmdCrisisSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
