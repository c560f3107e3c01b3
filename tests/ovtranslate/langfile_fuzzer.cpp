// Fuzz target of the language-file reader: any bytes must load without a
// crash, and every text that comes out must be usable as a lookup key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ovtranslate/langfilereader.h"
#include "ovtranslate/ovtranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<CLangFileReader::Entry> entries;
    CLangFileReader::Parse(bytes, size, &entries);
    COvTranslator translator;
    translator.LoadBuffer(bytes, size);
    for (const auto& [key, value] : entries) {
        // A key holding a zero byte can never be asked for as a C string.
        if (key.find('\0') == std::string::npos && translator.Find(key.c_str()) == nullptr) {
            __builtin_trap();  // a key just read must be found again
        }
    }
    return 0;
}
