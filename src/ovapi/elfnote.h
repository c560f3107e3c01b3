// Finding one ELF note in an executable or shared library, for the version
// block that the build embeds (cmake/versionnote.c.in). Both ELF classes and
// both byte orders are read; every offset and size is checked against the
// file, so a truncated or hostile file yields "not found", never a read past
// its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"

struct ElfNote {
    std::vector<std::uint8_t> desc;  // the note's descriptor, unpadded
    bool bigEndian = false;          // byte order of the file's numbers
};

// Reads size bytes at offset into out; false when they are not all there.
using ElfReader = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// The first note of that owner name and type, looked for in the note
// segments and then in the note sections. false when the file is no ELF
// file or holds no such note.
AW_EXPORT bool FindElfNote(const ElfReader& read, std::uint64_t fileSize, const std::string& owner,
                           std::uint32_t type, ElfNote& note);
// The same for a file on disk.
AW_EXPORT bool FindElfNoteInFile(const std::string& path, const std::string& owner,
                                 std::uint32_t type, ElfNote& note);
