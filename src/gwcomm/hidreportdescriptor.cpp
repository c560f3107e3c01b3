// Reading a HID report descriptor item by item.
#include "gwcomm/hidreportdescriptor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr BYTE kLongItem = 0xFE;

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC
};

enum GlobalTag {
    kUsagePage = 0x0,
    kLogicalMin = 0x1,
    kLogicalMax = 0x2,
    kPhysicalMin = 0x3,
    kPhysicalMax = 0x4,
    kUnitExponent = 0x5,
    kUnit = 0x6,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2 };

constexpr int kCollectionApplication = 1;
constexpr std::size_t kMaxPush = 16;
constexpr std::size_t kMaxDepth = 64;
constexpr BYTE kMainConstant = 0x01;
constexpr BYTE kMainVariable = 0x02;

struct Globals {
    std::uint16_t usagePage = 0;
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::int64_t physicalMin = 0;
    std::int64_t physicalMax = 0;
    int unitExponent = 0;
    std::uint32_t unit = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    BYTE reportId = 0;
};

struct Locals {
    std::vector<std::uint32_t> usages;
    bool hasMin = false;
    bool hasMax = false;
    std::uint32_t usageMin = 0;
    std::uint32_t usageMax = 0;
};

std::int64_t Signed(std::uint32_t value, std::size_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int8_t>(value);
        case 2:
            return static_cast<std::int16_t>(value);
        case 4:
            return static_cast<std::int32_t>(value);
        default:
            return 0;
    }
}

// A usage item of one or two bytes takes the current page; four bytes carry
// their own.
std::uint32_t FullUsage(std::uint32_t value, std::size_t size, std::uint16_t page) {
    return size == 4 ? value : HidUsage(page, static_cast<std::uint16_t>(value));
}

}  // namespace

std::uint32_t& CHidReportDescriptor::BitsOf(HidReportKind kind, BYTE id) {
    for (ReportBits& r : m_reports) {
        if (r.kind == kind && r.id == id) {
            return r.bits;
        }
    }
    m_reports.push_back({kind, id, 0});
    return m_reports.back().bits;
}

bool CHidReportDescriptor::Parse(const BYTE* data, std::size_t length) {
    m_fields.clear();
    m_applications.clear();
    m_reports.clear();
    m_numbered = false;
    m_error.clear();
    auto fail = [this](std::size_t at, const char* why) {
        m_fields.clear();
        m_applications.clear();
        m_reports.clear();
        m_numbered = false;
        m_error = std::string(why) + " at byte " + std::to_string(at);
        return false;
    };
    if (data == nullptr || length == 0) {
        return fail(0, "empty descriptor");
    }
    Globals globals;
    std::vector<Globals> pushed;
    Locals locals;
    std::vector<std::uint32_t> collections;
    std::size_t at = 0;
    while (at < length) {
        const std::size_t itemAt = at;
        const BYTE prefix = data[at++];
        if (prefix == kLongItem) {
            if (length - at < 2) {
                return fail(itemAt, "long item runs past the end");
            }
            const std::size_t dataSize = data[at];
            at += 2;
            if (length - at < dataSize) {
                return fail(itemAt, "long item runs past the end");
            }
            at += dataSize;
            continue;
        }
        static constexpr std::size_t kSizes[] = {0, 1, 2, 4};
        const std::size_t size = kSizes[prefix & 0x3];
        if (length - at < size) {
            return fail(itemAt, "item runs past the end");
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
        }
        at += size;
        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;
        if (type == kGlobal) {
            switch (tag) {
                case kUsagePage:
                    globals.usagePage = static_cast<std::uint16_t>(value);
                    break;
                case kLogicalMin:
                    globals.logicalMin = Signed(value, size);
                    break;
                case kLogicalMax:
                    globals.logicalMax = globals.logicalMin < 0 ? Signed(value, size) : value;
                    break;
                case kPhysicalMin:
                    globals.physicalMin = Signed(value, size);
                    break;
                case kPhysicalMax:
                    globals.physicalMax = globals.physicalMin < 0 ? Signed(value, size) : value;
                    break;
                case kUnitExponent:
                    // A nibble, as the standard has it; some devices write a
                    // whole signed number instead.
                    globals.unitExponent =
                        (value & ~0xFu) == 0
                            ? (value >= 8 ? static_cast<int>(value) - 16 : static_cast<int>(value))
                            : static_cast<int>(Signed(value, size));
                    break;
                case kUnit:
                    globals.unit = value;
                    break;
                case kReportSize:
                    globals.reportSize = value;
                    break;
                case kReportId:
                    if (value == 0 || value > 0xFF) {
                        return fail(itemAt, "report id out of range");
                    }
                    globals.reportId = static_cast<BYTE>(value);
                    m_numbered = true;
                    break;
                case kReportCount:
                    globals.reportCount = value;
                    break;
                case kPush:
                    if (pushed.size() >= kMaxPush) {
                        return fail(itemAt, "push stack too deep");
                    }
                    pushed.push_back(globals);
                    break;
                case kPop:
                    if (pushed.empty()) {
                        return fail(itemAt, "pop without push");
                    }
                    globals = pushed.back();
                    pushed.pop_back();
                    break;
                default:
                    break;
            }
            continue;
        }
        if (type == kLocal) {
            switch (tag) {
                case kUsage:
                    if (locals.usages.size() >= kMaxFields) {
                        return fail(itemAt, "too many usages");
                    }
                    locals.usages.push_back(FullUsage(value, size, globals.usagePage));
                    break;
                case kUsageMin:
                    locals.hasMin = true;
                    locals.usageMin = FullUsage(value, size, globals.usagePage);
                    break;
                case kUsageMax:
                    locals.hasMax = true;
                    locals.usageMax = FullUsage(value, size, globals.usagePage);
                    break;
                default:
                    break;
            }
            continue;
        }
        if (type != kMain) {
            continue;  // reserved
        }
        if (tag == kCollection) {
            if (collections.size() >= kMaxDepth) {
                return fail(itemAt, "collections nested too deep");
            }
            std::uint32_t usage = 0;
            if (!locals.usages.empty()) {
                usage = locals.usages.front();
            } else if (locals.hasMin) {
                usage = locals.usageMin;
            }
            if (value == kCollectionApplication) {
                m_applications.push_back(usage);
            }
            collections.push_back(usage);
        } else if (tag == kEndCollection) {
            if (collections.empty()) {
                return fail(itemAt, "end of a collection that was not opened");
            }
            collections.pop_back();
        } else if (tag == kInput || tag == kOutput || tag == kFeature) {
            const HidReportKind kind = tag == kInput    ? HidReportKind::kInput
                                       : tag == kOutput ? HidReportKind::kOutput
                                                        : HidReportKind::kFeature;
            const std::uint64_t bits =
                static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount;
            std::uint32_t& reportBits = BitsOf(kind, globals.reportId);
            if (reportBits + bits > kMaxReportBytes * 8) {
                return fail(itemAt, "report too long");
            }
            std::vector<std::uint32_t> usages = locals.usages;
            if (locals.hasMin && locals.hasMax && locals.usageMax >= locals.usageMin) {
                const std::uint64_t span =
                    static_cast<std::uint64_t>(locals.usageMax) - locals.usageMin + 1;
                if (usages.size() + span > kMaxFields) {
                    return fail(itemAt, "usage range too large");
                }
                for (std::uint64_t u = 0; u < span; ++u) {
                    usages.push_back(locals.usageMin + static_cast<std::uint32_t>(u));
                }
            }
            const bool constant = (value & kMainConstant) != 0;
            const bool variable = (value & kMainVariable) != 0;
            // Padding has no usage: it only moves the bits on.
            if (globals.reportSize > 0 && !(constant && usages.empty())) {
                if (m_fields.size() + globals.reportCount > kMaxFields) {
                    return fail(itemAt, "too many fields");
                }
                for (std::uint32_t i = 0; i < globals.reportCount; ++i) {
                    HidField f;
                    f.kind = kind;
                    f.reportId = globals.reportId;
                    if (!usages.empty()) {
                        f.usage = variable ? usages[std::min<std::size_t>(i, usages.size() - 1)]
                                           : usages.front();
                    }
                    f.collections = collections;
                    f.bitOffset = reportBits + i * globals.reportSize;
                    f.bitSize = globals.reportSize;
                    f.logicalMin = globals.logicalMin;
                    f.logicalMax = globals.logicalMax;
                    f.physicalMin = globals.physicalMin;
                    f.physicalMax = globals.physicalMax;
                    f.unit = globals.unit;
                    f.unitExponent = globals.unitExponent;
                    f.constant = constant;
                    f.array = !variable;
                    m_fields.push_back(std::move(f));
                }
            }
            reportBits += static_cast<std::uint32_t>(bits);
        }
        locals = Locals();
    }
    if (!collections.empty()) {
        return fail(length, "collection not closed");
    }
    return true;
}

bool CHidReportDescriptor::IsPowerDevice() const {
    return std::any_of(m_applications.begin(), m_applications.end(), [](std::uint32_t usage) {
        return HidUsagePage(usage) == kHidPagePowerDevice;
    });
}

std::size_t CHidReportDescriptor::ReportLength(HidReportKind kind, BYTE reportId) const {
    for (const ReportBits& r : m_reports) {
        if (r.kind == kind && r.id == reportId) {
            return (r.bits + 7) / 8 + (m_numbered ? 1 : 0);
        }
    }
    return 0;
}

bool HidFieldValue(const HidField& field, const BYTE* data, std::size_t length,
                   std::int64_t& value) {
    if (field.bitSize == 0 || field.bitSize > 32 || data == nullptr ||
        field.bitOffset + static_cast<std::uint64_t>(field.bitSize) >
            static_cast<std::uint64_t>(length) * 8) {
        return false;
    }
    std::uint64_t raw = 0;
    for (std::uint32_t i = 0; i < field.bitSize; ++i) {
        const std::uint32_t bit = field.bitOffset + i;
        if ((data[bit / 8] >> (bit % 8)) & 1) {
            raw |= std::uint64_t{1} << i;
        }
    }
    if (field.logicalMin < 0 && ((raw >> (field.bitSize - 1)) & 1)) {
        raw |= ~std::uint64_t{0} << field.bitSize;
    }
    value = static_cast<std::int64_t>(raw);
    return true;
}

bool HidSetFieldValue(const HidField& field, BYTE* data, std::size_t length, std::int64_t value) {
    if (field.bitSize == 0 || field.bitSize > 32 || data == nullptr ||
        field.bitOffset + static_cast<std::uint64_t>(field.bitSize) >
            static_cast<std::uint64_t>(length) * 8) {
        return false;
    }
    const std::uint64_t raw = static_cast<std::uint64_t>(value);
    for (std::uint32_t i = 0; i < field.bitSize; ++i) {
        const std::uint32_t bit = field.bitOffset + i;
        const BYTE mask = static_cast<BYTE>(1u << (bit % 8));
        if ((raw >> i) & 1) {
            data[bit / 8] = static_cast<BYTE>(data[bit / 8] | mask);
        } else {
            data[bit / 8] = static_cast<BYTE>(data[bit / 8] & ~mask);
        }
    }
    return true;
}

namespace {

bool HasPhysicalRange(const HidField& f) {
    return f.physicalMin != f.physicalMax && f.logicalMin != f.logicalMax;
}

}  // namespace

double HidPhysical(const HidField& f, std::int64_t logical) {
    if (!HasPhysicalRange(f)) {
        return static_cast<double>(logical);
    }
    return static_cast<double>(f.physicalMin) +
           static_cast<double>(logical - f.logicalMin) *
               static_cast<double>(f.physicalMax - f.physicalMin) /
               static_cast<double>(f.logicalMax - f.logicalMin);
}

std::int64_t HidLogical(const HidField& f, double physical) {
    double logical = physical;
    if (HasPhysicalRange(f)) {
        logical = static_cast<double>(f.logicalMin) +
                  (physical - static_cast<double>(f.physicalMin)) *
                      static_cast<double>(f.logicalMax - f.logicalMin) /
                      static_cast<double>(f.physicalMax - f.physicalMin);
    }
    logical = std::round(logical);
    if (f.logicalMin < f.logicalMax) {
        logical = std::clamp(logical, static_cast<double>(f.logicalMin),
                             static_cast<double>(f.logicalMax));
    }
    return static_cast<std::int64_t>(logical);
}
