// Building the status groups: only what changed.
#include "gwcomm/statuspublisher.h"

#include "contracts/items.h"

COvfDataGroup CStatusPublisher::Connected(const UpsStatus& s) {
    COvfDataGroup group;
    const bool whole = !m_hasLast;
    const UpsStatus& o = m_last;
    auto real = [&](bool known, bool wasKnown, float now, float before, UINT id) {
        if (s.measured && known && (whole || !o.measured || !wasKnown || now != before)) {
            group.Add(now, id);
        }
    };
    real(s.inputVoltageKnown, o.inputVoltageKnown, s.inputVoltage, o.inputVoltage,
         kItemInputVoltage);
    real(s.inputFrequencyKnown, o.inputFrequencyKnown, s.inputFrequency, o.inputFrequency,
         kItemInputFrequency);
    real(s.outputVoltageKnown, o.outputVoltageKnown, s.outputVoltage, o.outputVoltage,
         kItemOutputVoltage);
    real(s.outputFrequencyKnown, o.outputFrequencyKnown, s.outputFrequency, o.outputFrequency,
         kItemOutputFrequency);
    real(s.outputLoadKnown, o.outputLoadKnown, s.outputLoad, o.outputLoad, kItemOutputLoad);
    real(s.capacityKnown, o.capacityKnown, s.batteryCapacity, o.batteryCapacity,
         kItemBatteryCapacity);
    real(s.temperatureKnown, o.temperatureKnown, s.temperature, o.temperature,
         kItemInternalTemperature);
    if (s.measured && s.batteryVoltageKnown &&
        (whole || !o.measured || !o.batteryVoltageKnown || s.batteryVoltage != o.batteryVoltage)) {
        group.Add(s.batteryVoltage, kItemBatteryVoltage);
    }
    auto flag = [&](int now, int before, UINT id) {
        if (whole || now != before) {
            group.Add(now, id);
        }
    };
    flag(s.mainsFailed, o.mainsFailed, kItemMainsFailed);
    flag(s.batteryLow, o.batteryLow, kItemBatteryLow);
    flag(s.onBypass, o.onBypass, kItemOnBypass);
    flag(s.upsFailed, o.upsFailed, kItemUpsFailed);
    flag(s.upsType, o.upsType, kItemUpsType);
    flag(s.selfTestRunning, o.selfTestRunning, kItemSelfTestRunning);
    flag(s.shutdownActive, o.shutdownActive, kItemUpsShutdownActive);
    flag(s.beeperOn, o.beeperOn, kItemBeeperOn);
    flag(s.overload, o.overload, kItemOverloaded);
    flag(s.boost, o.boost, kItemBoosting);
    flag(s.buck, o.buck, kItemBucking);
    flag(IsOutputOff(s) ? 1 : 0, IsOutputOff(o) ? 1 : 0, kItemOutputOff);
    flag(s.replaceBattery, o.replaceBattery, kItemBatteryNeedsReplacement);
    // The runtime with where it comes from, so that a reader of one knows
    // the other.
    if (s.runtimeSeconds >= 0 &&
        (whole || s.runtimeSeconds != o.runtimeSeconds || s.runtimeSource != o.runtimeSource)) {
        group.Add(s.runtimeSeconds, kItemBatteryRuntime);
        group.Add(s.runtimeSource, kItemBatteryRuntimeSource);
    }
    if (whole || !m_connected) {
        group.Add(0, kItemDisconnected);
    }
    m_last = s;
    m_hasLast = true;
    m_connected = true;
    m_disconnectedSent = false;
    return group;
}

COvfDataGroup CStatusPublisher::Disconnected() {
    COvfDataGroup group;
    if (!m_disconnectedSent) {
        group.Add(1, kItemDisconnected);
        m_disconnectedSent = true;
    }
    m_connected = false;
    // The next good reply is published whole: whoever joined meanwhile has
    // only the stale values.
    m_hasLast = false;
    return group;
}
