// COvTranslator: the process's one translation table, English text ->
// translated text, both UTF-8, keys compared byte for byte. Loading a file
// layers it over what is there: a key it defines replaces the earlier
// translation, every other entry stays.
//
// Written only while loading (programs load once at start-up, on their main
// thread); lookups after that come from any thread and take no lock.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "contracts/export.h"

class AW_EXPORT COvTranslator {
public:
    // The process-wide table.
    static COvTranslator& Instance();

    // Reads a language file whole and adds its entries. Returns 1, or 0 when
    // the file cannot be opened or read (the table is then unchanged).
    int LoadFile(const std::string& path);
    // Adds the entries of a language file's bytes; returns how many it had.
    size_t LoadBuffer(const char* data, size_t size);

    // The translation of text (valid until the next load), or null when the
    // table has none.
    const char* Find(const char* text) const;

    bool IsLoaded() const { return m_loaded; }
    // Entries read by the last load.
    size_t LastCount() const { return m_lastCount; }
    size_t Size() const { return m_table.size(); }
    const std::string& LanguageName() const { return m_language; }
    void SetLanguageName(std::string name) { m_language = std::move(name); }
    // Empties the table and forgets the language (for tests).
    void Clear();

private:
    std::unordered_map<std::string, std::string> m_table;
    bool m_loaded = false;
    size_t m_lastCount = 0;
    std::string m_language = "English";
};
