// Fuzz target: the report descriptor reader takes whatever bytes a HID
// device sends about itself. Whatever it accepts, every field it gives must
// be readable and writable within a report of the length it states.
#include <cstdint>
#include <vector>

#include "gwcomm/hidreportdescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CHidReportDescriptor descriptor;
    if (!descriptor.Parse(data, size)) {
        return 0;
    }
    (void)descriptor.IsPowerDevice();
    for (const HidField& field : descriptor.Fields()) {
        std::size_t length = descriptor.ReportLength(field.kind, field.reportId);
        if (descriptor.NumberedReports() && length > 0) {
            --length;
        }
        std::vector<BYTE> report(length, 0xA5);
        std::int64_t value = 0;
        if (HidFieldValue(field, report.data(), report.size(), value)) {
            (void)HidPhysical(field, value);
            (void)HidLogical(field, HidPhysical(field, value));
            HidSetFieldValue(field, report.data(), report.size(), value);
        }
    }
    return 0;
}
