// The comparison codes of the event catalogue, for every value kind.
#include "gwwarn/eventcondition.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A bound as an integer: cut toward zero, saturated, NaN as 0, so that a
// catalogue value outside the 64-bit range cannot make the cast undefined.
std::int64_t TruncateBound(float bound) {
    if (std::isnan(bound)) {
        return 0;
    }
    // 2^63 is exactly representable as a float; anything at or beyond it saturates.
    constexpr float kLimit = 9223372036854775808.0f;
    if (bound >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (bound <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(bound);
}

template <typename T>
bool Compare(int mask, T v, T a, T b) {
    switch (mask) {
        case kEventMaskAtMost:
            return v <= a;
        case kEventMaskBelow:
            return v < a;
        case kEventMaskAtLeast:
            return v >= a;
        case kEventMaskAbove:
            return v > a;
        case kEventMaskNotEqual:
            return v != a;
        case kEventMaskEqual:
            return v == a;
        case kEventMaskOutside:
            return v < a || v > b;
        default:
            break;
    }
    if constexpr (std::numeric_limits<T>::is_integer) {
        switch (mask) {
            case kEventMaskAndNotEqual:
                return static_cast<T>(v & a) != b;
            case kEventMaskOrNotEqual:
                return static_cast<T>(v | a) != b;
            case kEventMaskXorNotEqual:
                return static_cast<T>(v ^ a) != b;
            default:
                break;
        }
    }
    return false;
}

// Narrowing keeps the low bits (two's complement), as the item getters do.
template <typename T>
bool CompareAs(const EventCondition& c, std::int64_t value) {
    return Compare<T>(c.mask, static_cast<T>(value), static_cast<T>(TruncateBound(c.value1)),
                      static_cast<T>(TruncateBound(c.value2)));
}

}  // namespace

bool IsComparable(const EventCondition& condition) {
    if (condition.paramType < kEventParamChar || condition.paramType > kEventParamFloat) {
        return false;
    }
    if (condition.mask >= kEventMaskAtMost && condition.mask <= kEventMaskEqual) {
        return true;
    }
    if (condition.mask >= kEventMaskAndNotEqual && condition.mask <= kEventMaskXorNotEqual) {
        return condition.paramType != kEventParamFloat;
    }
    return condition.mask == kEventMaskOutside;
}

bool CompareEventValue(const EventCondition& condition, std::int64_t integerValue,
                       float floatValue) {
    switch (condition.paramType) {
        case kEventParamChar:
            return CompareAs<std::int8_t>(condition, integerValue);
        case kEventParamByte:
            return CompareAs<std::uint8_t>(condition, integerValue);
        case kEventParamShort:
            return CompareAs<std::int16_t>(condition, integerValue);
        case kEventParamWord:
            return CompareAs<std::uint16_t>(condition, integerValue);
        case kEventParamInt:
            return CompareAs<std::int32_t>(condition, integerValue);
        case kEventParamUInt:
        case kEventParamDword:
            return CompareAs<std::uint32_t>(condition, integerValue);
        case kEventParamLong:
            return CompareAs<std::int64_t>(condition, integerValue);
        case kEventParamFloat:
            return Compare<float>(condition.mask, floatValue, condition.value1, condition.value2);
        default:
            return false;
    }
}
