// The version block reader.
#include "ovapi/versionblock.h"

#include <cstdio>

#include "ovapi/elfnote.h"

namespace {

constexpr const char* kOwner = "Ampwarden";
constexpr std::uint32_t kNoteType = 0x4157;
constexpr std::uint32_t kLayout = 1;
constexpr std::size_t kFixedWords = 6;

}  // namespace

bool ReadVersionBlock(const std::string& path, VersionBlock& block) {
    block = VersionBlock();
    ElfNote note;
    if (!FindElfNoteInFile(path, kOwner, kNoteType, note) || note.desc.size() < kFixedWords * 4) {
        return false;
    }
    auto word = [&](std::size_t index) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t shift = note.bigEndian ? (3 - i) * 8 : i * 8;
            v |= static_cast<std::uint32_t>(note.desc[index * 4 + i]) << shift;
        }
        return v;
    };
    if (word(0) != kLayout) {
        return false;
    }
    block.fileMS = word(1);
    block.fileLS = word(2);
    block.productMS = word(3);
    block.productLS = word(4);
    block.translation = word(5);

    // "key\0value\0" pairs up to an empty key.
    std::size_t at = kFixedWords * 4;
    const std::size_t size = note.desc.size();
    auto text = [&](std::string& out) {
        std::size_t start = at;
        while (at < size && note.desc[at] != 0) {
            ++at;
        }
        if (at >= size) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(&note.desc[start]), at - start);
        ++at;
        return true;
    };
    std::string key;
    std::string value;
    while (text(key) && !key.empty() && text(value)) {
        block.strings.emplace(key, value);
    }
    return true;
}

std::string FormatVersion(std::uint32_t high, std::uint32_t low) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16,
                  low & 0xFFFF);
    return text;
}
