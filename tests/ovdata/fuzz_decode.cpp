// Fuzz target: decoding any bytes as a data group never reads outside them,
// and whatever decodes re-encodes to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "contracts/ovfdatagroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private copy of exactly size bytes lets the address sanitizer catch
    // any read past the end.
    std::vector<BYTE> bytes(data, data + size);
    COvfDataGroup group;
    if (!group.Decode(bytes.data(), bytes.size())) {
        if (group.GetSize() != 0) {
            std::abort();
        }
        return 0;
    }
    std::vector<BYTE> again;
    group.Encode(again);
    if (again != bytes || group.EncodedSize() != size) {
        std::abort();
    }
    for (int i = 0; i < group.GetSize(); ++i) {
        const COvfData& item = group.GetAt(i);
        (void)item.Get_int();
        (void)item.Get_float();
        (void)std::strlen(item.Get_string());
        (void)item.Get_BufferLength();
    }
    return 0;
}
