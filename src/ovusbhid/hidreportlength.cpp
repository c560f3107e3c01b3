// Output report length from a HID report descriptor: only the items that
// decide it are read (report size, count and id, push/pop, output items).
#include "ovusbhid/hidreportlength.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

constexpr BYTE kLongItem = 0xFE;
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTagOutput = 0x9;
constexpr int kTagReportSize = 0x7;
constexpr int kTagReportId = 0x8;
constexpr int kTagReportCount = 0x9;
constexpr int kTagPush = 0xA;
constexpr int kTagPop = 0xB;
constexpr std::size_t kMaxStack = 16;
// No real report comes near this; it keeps the sums far from overflow.
constexpr std::uint64_t kMaxReportBits = 1u << 20;

struct Globals {
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint32_t id = 0;
};

}  // namespace

int HidOutputReportLength(const BYTE* descriptor, std::size_t length) {
    if (descriptor == nullptr) {
        return 0;
    }
    Globals globals;
    Globals stack[kMaxStack];
    std::size_t depth = 0;
    std::map<std::uint32_t, std::uint64_t> bitsById;
    std::size_t at = 0;
    while (at < length) {
        const BYTE prefix = descriptor[at++];
        if (prefix == kLongItem) {
            if (length - at < 2) {
                return 0;
            }
            const std::size_t dataSize = descriptor[at];
            at += 2;
            if (length - at < dataSize) {
                return 0;
            }
            at += dataSize;
            continue;
        }
        static constexpr std::size_t kSizes[] = {0, 1, 2, 4};
        const std::size_t dataSize = kSizes[prefix & 0x3];
        if (length - at < dataSize) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataSize; ++i) {
            value |= static_cast<std::uint32_t>(descriptor[at + i]) << (8 * i);
        }
        at += dataSize;
        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;
        if (type == kTypeGlobal) {
            switch (tag) {
                case kTagReportSize:
                    globals.size = value;
                    break;
                case kTagReportCount:
                    globals.count = value;
                    break;
                case kTagReportId:
                    globals.id = value;
                    break;
                case kTagPush:
                    if (depth == kMaxStack) {
                        return 0;
                    }
                    stack[depth++] = globals;
                    break;
                case kTagPop:
                    if (depth == 0) {
                        return 0;
                    }
                    globals = stack[--depth];
                    break;
                default:
                    break;
            }
        } else if (type == kTypeMain && tag == kTagOutput) {
            std::uint64_t& bits = bitsById[globals.id];
            const std::uint64_t size = std::min(globals.size, kMaxReportBits);
            const std::uint64_t count = std::min(globals.count, kMaxReportBits);
            bits = std::min(bits + size * count, kMaxReportBits);
        }
    }
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById) {
        longest = std::max(longest, (bits + 7) / 8);
    }
    return longest == 0 ? 0 : static_cast<int>(longest + 1);
}
