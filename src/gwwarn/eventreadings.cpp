// The readings of an event.
#include "gwwarn/eventreadings.h"

#include "contracts/events.h"
#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"
#include "ovapi/numbertext.h"

std::string EventReadings(const COvfDataGroup& stored) {
    struct Reading {
        UINT item;
        const char* name;
        int decimals;
        const char* unit;
    };
    static const Reading readings[] = {
        {kItemBatteryCapacity, "battery", 0, " %"},
        {kItemInputVoltage, "input", 1, " V"},
        {kItemOutputLoad, "load", 0, " %"},
    };
    std::string text;
    auto add = [&text](const std::string& piece) { text += (text.empty() ? "" : ", ") + piece; };
    for (const Reading& r : readings) {
        const int at = stored.GetIndex(r.item);
        if (at < 0) {
            continue;
        }
        add(std::string(r.name) + " " + FixedText(stored.GetAt(at).Get_float(), r.decimals) +
            r.unit);
        // The runtime goes with the charge, where the UPS gives it.
        const int runtime = stored.GetIndex(kItemBatteryRuntime);
        if (r.item == kItemBatteryCapacity && runtime >= 0) {
            add("runtime " + std::to_string((stored.GetAt(runtime).Get_int() + 30) / 60) + " min");
        }
    }
    return text;
}

bool IsClearingEvent(int event) {
    return event >= static_cast<int>(ClearingEventOf(kEventBatteryLow)) &&
           event <= static_cast<int>(ClearingEventOf(kEventCapacityLow));
}
