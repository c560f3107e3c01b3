// The reader of language files: entries "|English|filler|translation|",
// anything outside bars ignored, "\|" a bar that belongs to the text. A file
// that starts with FF FE is UTF-16LE; any other file is 8-bit, with keys
// taken byte for byte and translations read as UTF-8. Every text comes out in
// the system's 8-bit code page, UTF-8.
//
// The reader takes any bytes: an unterminated entry at the end is dropped, an
// odd last byte of a UTF-16 file is ignored, an invalid UTF-8 sequence in a
// translation becomes U+FFFD, and an unpaired UTF-16 surrogate ends its text.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"

class AW_EXPORT CLangFileReader {
public:
    using Entry = std::pair<std::string, std::string>;  // English text, translation

    // Appends every complete entry of the file's bytes to entries, in file
    // order (a key may repeat; the later one is meant to win). Entries with
    // an empty key are skipped. Returns the number appended.
    static size_t Parse(const char* data, size_t size, std::vector<Entry>* entries);
};
