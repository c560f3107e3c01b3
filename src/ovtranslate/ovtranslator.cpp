// The translation table.
#include "ovtranslate/ovtranslator.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "ovtranslate/langfilereader.h"

COvTranslator& COvTranslator::Instance() {
    static COvTranslator translator;
    return translator;
}

int COvTranslator::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return 0;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return 0;
    }
    LoadBuffer(bytes.data(), bytes.size());
    return 1;
}

size_t COvTranslator::LoadBuffer(const char* data, size_t size) {
    std::vector<CLangFileReader::Entry> entries;
    size_t count = CLangFileReader::Parse(data, size, &entries);
    for (auto& [key, value] : entries) {
        m_table[key] = std::move(value);
    }
    m_lastCount = count;
    m_loaded = true;
    return count;
}

const char* COvTranslator::Find(const char* text) const {
    if (text == nullptr) {
        return nullptr;
    }
    auto it = m_table.find(text);
    return it == m_table.end() ? nullptr : it->second.c_str();
}

void COvTranslator::Clear() {
    m_table.clear();
    m_loaded = false;
    m_lastCount = 0;
    m_language = "English";
}
