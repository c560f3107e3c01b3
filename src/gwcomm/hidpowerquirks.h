// The vendor differences of USB power devices that their published
// descriptors and readings show, as data: a field that a device of that
// vendor (and product, and model name where one product id covers models
// that differ) fills with something else than the standard says is taken for
// another reading, scaled, or ignored. Every row names the device it was
// seen on. No other code knows a vendor.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "contracts/export.h"
#include "gwcomm/hidpowerusages.h"

struct HidPowerQuirk {
    UINT vendorId;
    UINT productId;     // 0: every product of the vendor
    const char* model;  // a part of the product string; nullptr: any
    std::uint32_t usage;
    std::uint32_t container;  // HidPowerContainer of the field
    HidPowerRole role;        // what the field is taken for; kNone: ignored
    double factor;            // its value times this
};

AW_EXPORT std::span<const HidPowerQuirk> HidPowerQuirks();

// The row for that field of that device, or nullptr.
AW_EXPORT const HidPowerQuirk* FindHidPowerQuirk(UINT vendorId, UINT productId,
                                                 const std::string& product, const HidField& field);
