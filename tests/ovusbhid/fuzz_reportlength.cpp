// Fuzzes the report-descriptor reader: the descriptor comes from the device.
#include <cstddef>
#include <cstdint>

#include "ovusbhid/hidreportlength.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int length = HidOutputReportLength(data, size);
    if (length < 0 || length > (1 << 20) / 8 + 1) {
        __builtin_trap();
    }
    return 0;
}
