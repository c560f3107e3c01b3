// EventCondition: the comparison that the warning engine applies to a status
// value for one event type of "t_event_type". The catalogue describes each
// event by the state in which it does NOT hold: a true comparison re-arms the
// event, a false one (while armed) warns it. Keeping the rule a pure function
// lets the catalogue rows be checked without a running engine.
#pragma once

#include <cstdint>

#include "contracts/export.h"
#include "eventdb/eventtypetable.h"  // EventCondition, the comparison columns of a row

// Kinds of `et_param_type`: how the item's value is read.
enum EventParamType : int {
    kEventParamChar = 1,  // signed 8 bits
    kEventParamByte = 2,
    kEventParamShort = 3,
    kEventParamWord = 4,
    kEventParamInt = 5,
    kEventParamUInt = 6,
    kEventParamLong = 7,  // this platform's long, 64 bits
    kEventParamDword = 8,
    kEventParamFloat = 9,
};

// Comparison codes of `et_mask` (v the value, a `et_value1`, b `et_value2`).
enum EventMask : int {
    kEventMaskAtMost = 1,       // v <= a
    kEventMaskBelow = 2,        // v < a
    kEventMaskAtLeast = 3,      // v >= a
    kEventMaskAbove = 4,        // v > a
    kEventMaskNotEqual = 5,     // v != a
    kEventMaskEqual = 6,        // v == a
    kEventMaskAndNotEqual = 7,  // (v AND a) != b, integer kinds only
    kEventMaskOrNotEqual = 8,   // (v OR a) != b, integer kinds only
    kEventMaskXorNotEqual = 9,  // (v XOR a) != b, integer kinds only
    // 10 to 12 are reserved and never true.
    kEventMaskOutside = 13,  // v < a or v > b
};

// Compares a status value by the row's code. `integerValue` is the item read
// as a 64-bit integer (COvfData::Get_long) and `floatValue` the item read as a
// float (Get_float); the kind picks which one counts. Integer kinds narrow the
// value to the kind (keeping its low bits, as the item's own getters do),
// truncate both bounds toward zero (saturated at the 64-bit range, NaN as 0)
// into the same kind, and compare signed or unsigned as the kind is.
// Returns true when the comparison holds, i.e. the event's condition does not
// hold and the event is re-armed; false for an unknown kind or code, for
// codes 10-12, and for codes 7-12 on a float.
AW_EXPORT bool CompareEventValue(const EventCondition& condition, std::int64_t integerValue,
                                 float floatValue);

// Whether the row can ever re-arm its event: a known kind and a code that
// can be true for it. A row that cannot describes no condition at all.
AW_EXPORT bool IsComparable(const EventCondition& condition);
