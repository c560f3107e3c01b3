// The version block that the build embeds in every program and library of
// the system (an ELF note, cmake/versionnote.c.in), decoded: the fixed file
// and product versions, the translation and the string values. COvFileVersion
// (src/ovshell) serves it with its getters; every program's --version prints
// it (programoptions.h). One reader, so that both always agree.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "contracts/export.h"

struct VersionBlock {
    // 16 bits per part: major, minor in the high word; patch, tweak in the low.
    std::uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    // Language in the high 16 bits, code page in the low 16.
    std::uint32_t translation = 0;
    std::map<std::string, std::string> strings;  // "ProductName", "LegalCopyright", ...
};

// Reads the block of the file at path ("/proc/self/exe" for the running
// program). false (block left empty) when the file cannot be read, is no ELF
// file or carries no block of a layout this reader knows; a string pair cut
// off by the end of the block is dropped.
AW_EXPORT bool ReadVersionBlock(const std::string& path, VersionBlock& block);

// A version as "%u.%u.%u.%u": high word, low word of high, then of low.
AW_EXPORT std::string FormatVersion(std::uint32_t high, std::uint32_t low);
