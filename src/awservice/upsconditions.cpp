// The UPS's conditions from its status items.
#include "awservice/upsconditions.h"

#include "contracts/events.h"
#include "contracts/items.h"

namespace {

bool On(const COvfDataGroup& stored, UINT item) {
    const int at = stored.GetIndex(item);
    return at >= 0 && stored.GetAt(at).Get_int() == 1;
}

}  // namespace

std::vector<UpsCondition> UpsConditions(const COvfDataGroup& s) {
    if (s.GetIndex(kItemDisconnected) < 0) {
        return {};
    }
    if (On(s, kItemDisconnected)) {
        return {{"COMMLOST", "comm lost"}};
    }
    std::vector<UpsCondition> c;
    c.push_back(On(s, kItemMainsFailed) ? UpsCondition{"OB", "on battery"}
                                        : UpsCondition{"OL", "on line"});
    if (On(s, kItemBatteryLow)) {
        c.push_back({"LB", "low battery"});
    }
    // The module's own overload flag where it publishes one, else the load.
    const int load = s.GetIndex(kItemOutputLoad);
    if (s.GetIndex(kItemOverloaded) >= 0 ? On(s, kItemOverloaded)
                                         : load >= 0 && IsOverloaded(s.GetAt(load).Get_float())) {
        c.push_back({"OVER", "overload"});
    }
    if (On(s, kItemOnBypass)) {
        c.push_back({"BYPASS", "bypass"});
    }
    if (On(s, kItemBoosting)) {
        c.push_back({"BOOST", "boost"});
    }
    if (On(s, kItemBucking)) {
        c.push_back({"TRIM", "buck"});
    }
    if (On(s, kItemUpsFailed)) {
        c.push_back({"ALARM", "fault"});
    }
    if (On(s, kItemSelfTestRunning)) {
        c.push_back({"CAL", "self-test running"});
    }
    if (On(s, kItemUpsShutdownActive)) {
        c.push_back({"FSD", "turning off"});
    }
    if (On(s, kItemOutputOff)) {
        c.push_back({"OFF", "output off"});
    }
    if (On(s, kItemBatteryNeedsReplacement)) {
        c.push_back({"RB", "replace battery"});
    }
    return c;
}
