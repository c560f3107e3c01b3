// Feeds arbitrary bytes to the ELF note reader as a file image.
#include <cstdint>
#include <cstring>

#include "ovapi/elfnote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ElfReader read = [&](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        if (offset > size || length > size - offset) {
            return false;
        }
        std::memcpy(out, data + offset, length);
        return true;
    };
    ElfNote note;
    FindElfNote(read, size, "Ampwarden", 0x4157, note);
    return 0;
}
