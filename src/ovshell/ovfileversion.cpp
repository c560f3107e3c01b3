// The version block reader.
#include "ovshell/ovfileversion.h"

#include <cstdio>

#include "ovshell/elfnote.h"

namespace {

constexpr const char* kOwner = "Ampwarden";
constexpr std::uint32_t kNoteType = 0x4157;
constexpr std::uint32_t kLayout = 1;
constexpr std::size_t kFixedWords = 6;

}  // namespace

int COvFileVersion::Open(const char* file) {
    m_opened = true;
    m_loaded = false;
    m_strings.clear();
    m_fileMS = m_fileLS = m_productMS = m_productLS = 0;
    m_translation = 0;

    ElfNote note;
    std::string path = file != nullptr ? file : "/proc/self/exe";
    if (!FindElfNoteInFile(path, kOwner, kNoteType, note) || note.desc.size() < kFixedWords * 4) {
        return 0;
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
        return 0;
    }
    m_fileMS = word(1);
    m_fileLS = word(2);
    m_productMS = word(3);
    m_productLS = word(4);
    m_translation = word(5);

    // "key\0value\0" pairs up to an empty key; a pair cut off by the end of
    // the block is dropped.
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
        m_strings.emplace(key, value);
    }
    m_loaded = true;
    return 1;
}

void COvFileVersion::EnsureOpen() {
    if (!m_opened) {
        Open(nullptr);
    }
}

const char* COvFileVersion::Result(std::string text) {
    m_result = std::move(text);
    return m_result.c_str();
}

std::string COvFileVersion::Format(std::uint32_t high, std::uint32_t low) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16,
                  low & 0xFFFF);
    return text;
}

const char* COvFileVersion::GetStringValue(const char* key) {
    EnsureOpen();
    auto it = key != nullptr ? m_strings.find(key) : m_strings.end();
    return Result(it != m_strings.end() ? it->second : std::string());
}

const char* COvFileVersion::GetProductName() {
    return GetStringValue("ProductName");
}

const char* COvFileVersion::GetLegalCopyright() {
    return GetStringValue("LegalCopyright");
}

const char* COvFileVersion::GetFileVersion() {
    EnsureOpen();
    return Result(m_loaded ? Format(m_fileMS, m_fileLS) : std::string());
}

const char* COvFileVersion::GetProductVersion() {
    EnsureOpen();
    return Result(m_loaded ? Format(m_productMS, m_productLS) : std::string());
}

DWORD COvFileVersion::GetTranslation() {
    EnsureOpen();
    return m_translation;
}
