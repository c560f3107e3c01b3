// Profile (INI) files with the semantics of the Windows profile functions:
// sections and keys match without regard to case, integers are decimal text
// (a missing or non-numeric value reads as the default / 0), strings are cut
// to the reader's buffer. Writing a key creates the section and the file when
// missing and keeps every other line, comments included, as it was.
//
// A write replaces the file atomically (temporary file, fsync, rename) under
// an advisory lock on "<file>.lock", so two processes writing keys at once
// lose neither key and a crash mid-write never leaves a half file. A writer
// waits at most 5 s for that lock; past that (another writer stopped or
// hung) the write fails, touching nothing, with a watch-log line of level
// 400 under "OvAPI.dll" that names the holder's process. A file
// created here gets mode 0640 (group "ampwarden" when that group exists),
// since settings files can hold passwords; an existing file keeps its mode,
// owner and group.
//
// Reads and writes follow the trust rule of shared files (trustedfile.h): a
// symbolic link is followed only when this user or root owns it, and the
// file must be a plain file without another name; whose file it is, is left
// to the caller. A file refused so reads as missing; a write to it touches
// nothing and says why at level 400.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"

// Copies the value of section/key into buffer (at most size - 1 characters,
// cut on a UTF-8 character boundary, always zero-terminated), or the default
// when the key is missing. Returns the number of characters copied.
AW_EXPORT int OvGetProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, int size, const char* file);

// The value of section/key as a decimal integer (leading blanks and sign
// allowed, digits up to the first non-digit, clamped to the int range);
// defaultValue when the key is missing or its value empty, 0 when its text
// does not start with a number.
AW_EXPORT int OvGetProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file);

// Sets section/key to value (a null value removes the key). A line break in
// the value is written as a blank, so a value can never add keys. The
// directory must be writable (the file is replaced, not edited in place).
// Returns 1 on success, 0 when the file could not be written (the old file
// is then left untouched), also when another writer held the lock for 5 s.
AW_EXPORT int OvWriteProfileString(const char* section, const char* key, const char* value,
                                   const char* file);

// Sets several keys of one section in a single atomic replacement.
AW_EXPORT int OvWriteProfileSection(const char* section,
                                    const std::vector<std::pair<std::string, std::string>>& values,
                                    const char* file);

// A section and the keys to set in it.
using ProfileSection = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
// Sets the keys of several sections, in the order given, in a single atomic
// replacement: the file shows all of the change or none of it.
AW_EXPORT int OvWriteProfileSections(const std::vector<ProfileSection>& sections, const char* file);
// Adds those of the keys that the file lacks, with the values given, in a
// single atomic replacement (none when nothing is missing); keys already in
// the file, with any value, and every other line stay byte for byte. A
// missing file is created. Returns 1, or 0 when the file could not be
// written (it is then left as it was).
AW_EXPORT int OvAddMissingProfileKeys(const std::vector<ProfileSection>& sections,
                                      const char* file);

// C++ forms: the whole value (no cut), and whether the key exists.
AW_EXPORT std::string OvProfileValue(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& file);
AW_EXPORT bool OvProfileHasKey(const std::string& section, const std::string& key,
                               const std::string& file);

// The whole value of section/key and its line in the file (from 1); false
// when the file or the key is missing (value and line are then untouched).
AW_EXPORT bool OvProfileFind(const std::string& section, const std::string& key,
                             const std::string& file, std::string* value, int* line);

// A section header (key empty) or a key line of a profile file, in file order.
struct ProfileEntry {
    std::string section;  // the section the line is in ("" before the first)
    std::string key;      // empty for a section header
    std::string value;
    int line = 0;  // from 1
};
// Every section header and key line of the file; *readable (when given) says
// whether the file could be read at all.
AW_EXPORT std::vector<ProfileEntry> OvProfileEntries(const std::string& file,
                                                     bool* readable = nullptr);
