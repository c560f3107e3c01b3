// The quirks table.
#include "gwcomm/hidpowerquirks.h"

namespace {

constexpr std::uint32_t kSummary = HidUsage(kHidPagePowerDevice, 0x24);
constexpr std::uint32_t kVoltage = HidUsage(kHidPagePowerDevice, 0x30);
constexpr std::uint32_t kConfigVoltage = HidUsage(kHidPagePowerDevice, 0x40);

constexpr HidPowerQuirk kQuirks[] = {
    // CyberPower CP850PFCLCD (NUT issue #459: 16 V and a nominal 24 V over its
    // one 12 V battery) and CP1000PFCLCD (#768: 24 V over one 12 V battery):
    // the PFCLCD models of this id measure no battery voltage, their maker
    // says, and fill the summary's voltages with a constant.
    {0x0764, 0x0501, "PFCLCD", kVoltage, kSummary, HidPowerRole::kNone, 1},
    {0x0764, 0x0501, "PFCLCD", kConfigVoltage, kSummary, HidPowerRole::kNone, 1},
    // The UPS of id 5131:2007 (NUT issue #3227): its summary's nominal
    // voltage reads 220 in hundredths of a volt by its declared exponent; its
    // owner read it as the 220 V mains the unit is sold for.
    {0x5131, 0x2007, nullptr, kConfigVoltage, kSummary, HidPowerRole::kNominalInputVoltage, 100},
};

}  // namespace

std::span<const HidPowerQuirk> HidPowerQuirks() {
    return kQuirks;
}

const HidPowerQuirk* FindHidPowerQuirk(UINT vendorId, UINT productId, const std::string& product,
                                       const HidField& field) {
    const std::uint32_t container = HidPowerContainer(field);
    for (const HidPowerQuirk& q : kQuirks) {
        if (q.vendorId == vendorId && (q.productId == 0 || q.productId == productId) &&
            (q.model == nullptr || product.find(q.model) != std::string::npos) &&
            q.usage == field.usage && q.container == container) {
            return &q;
        }
    }
    return nullptr;
}
