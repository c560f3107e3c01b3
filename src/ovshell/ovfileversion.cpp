// The version block's getters.
#include "ovshell/ovfileversion.h"

int COvFileVersion::Open(const char* file) {
    m_opened = true;
    m_loaded = ReadVersionBlock(file != nullptr ? file : "/proc/self/exe", m_block);
    return m_loaded ? 1 : 0;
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

const char* COvFileVersion::GetStringValue(const char* key) {
    EnsureOpen();
    auto it = key != nullptr ? m_block.strings.find(key) : m_block.strings.end();
    return Result(it != m_block.strings.end() ? it->second : std::string());
}

const char* COvFileVersion::GetProductName() {
    return GetStringValue("ProductName");
}

const char* COvFileVersion::GetLegalCopyright() {
    return GetStringValue("LegalCopyright");
}

const char* COvFileVersion::GetFileVersion() {
    EnsureOpen();
    return Result(m_loaded ? FormatVersion(m_block.fileMS, m_block.fileLS) : std::string());
}

const char* COvFileVersion::GetProductVersion() {
    EnsureOpen();
    return Result(m_loaded ? FormatVersion(m_block.productMS, m_block.productLS) : std::string());
}

DWORD COvFileVersion::GetTranslation() {
    EnsureOpen();
    return m_block.translation;
}
