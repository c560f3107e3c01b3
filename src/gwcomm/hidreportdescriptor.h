// CHidReportDescriptor: a HID report descriptor (the bytes a HID device
// sends about itself) read into the fields of its reports: for each value a
// report carries, its report kind and id, where it lies in the report, its
// usage and the usages of the collections around it, its logical and
// physical ranges, its unit and unit exponent. A UPS of the USB power-device
// class is recognised by an application collection of the power-device
// usage page (0x84). The descriptor comes from the device, so every bound is
// checked: a descriptor that breaks one is refused whole, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Usage pages of the power-device class.
inline constexpr std::uint16_t kHidPagePowerDevice = 0x84;
inline constexpr std::uint16_t kHidPageBatterySystem = 0x85;

// A usage as page and id in one 32-bit value, page in the high half.
constexpr std::uint32_t HidUsage(std::uint16_t page, std::uint16_t id) {
    return static_cast<std::uint32_t>(page) << 16 | id;
}
constexpr std::uint16_t HidUsagePage(std::uint32_t usage) {
    return static_cast<std::uint16_t>(usage >> 16);
}

enum class HidReportKind : BYTE { kInput, kOutput, kFeature };

struct HidField {
    HidReportKind kind = HidReportKind::kInput;
    BYTE reportId = 0;  // 0 when the device numbers no reports
    std::uint32_t usage = 0;
    // Usages of the enclosing collections, the outermost first.
    std::vector<std::uint32_t> collections;
    // Position in the report's data, which follows the report id byte when
    // reports are numbered.
    std::uint32_t bitOffset = 0;
    std::uint32_t bitSize = 0;
    // A maximum is read unsigned when its minimum is not negative, as the
    // kernel does: many devices write 255 as the byte 0xFF.
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::int64_t physicalMin = 0;
    std::int64_t physicalMax = 0;
    std::uint32_t unit = 0;
    int unitExponent = 0;
    bool constant = false;  // padding or a fixed value
    bool array = false;     // an index into a usage list, not a value
};

class AW_EXPORT CHidReportDescriptor {
public:
    // Reads the descriptor: true, or false with Error() saying why (nothing
    // is kept then).
    bool Parse(const BYTE* data, std::size_t length);

    const std::vector<HidField>& Fields() const { return m_fields; }
    // The usage of each top-level application collection, in order.
    const std::vector<std::uint32_t>& Applications() const { return m_applications; }
    // Whether the device puts a report id before each report.
    bool NumberedReports() const { return m_numbered; }
    // Whether an application collection is of the power-device page.
    bool IsPowerDevice() const;
    // Length in bytes of that report, its id byte included when reports are
    // numbered; 0 when the descriptor declares no such report.
    std::size_t ReportLength(HidReportKind kind, BYTE reportId) const;
    const std::string& Error() const { return m_error; }

    // Most fields a descriptor may declare, and most bytes in one report.
    static constexpr std::size_t kMaxFields = 4096;
    static constexpr std::size_t kMaxReportBytes = 4096;

private:
    struct ReportBits {
        HidReportKind kind;
        BYTE id;
        std::uint32_t bits;
    };
    std::uint32_t& BitsOf(HidReportKind kind, BYTE id);

    std::vector<HidField> m_fields;
    std::vector<std::uint32_t> m_applications;
    std::vector<ReportBits> m_reports;
    bool m_numbered = false;
    std::string m_error;
};

// The field's value in a report's data (the bytes after the id byte when
// reports are numbered): its bits, little-endian, sign-extended when the
// logical minimum is negative. False when the data is too short for it or
// the field is wider than 32 bits.
AW_EXPORT bool HidFieldValue(const HidField& field, const BYTE* data, std::size_t length,
                             std::int64_t& value);
// Writes value into the field's bits of the data: false as above.
AW_EXPORT bool HidSetFieldValue(const HidField& field, BYTE* data, std::size_t length,
                                std::int64_t value);
// A logical value in the physical range when the field declares one (else
// the logical value itself), before the unit exponent.
AW_EXPORT double HidPhysical(const HidField& field, std::int64_t logical);
// The logical value nearest to a physical one, within the field's range.
AW_EXPORT std::int64_t HidLogical(const HidField& field, double physical);
