// Writing JSON objects.
#include "ovapi/jsonobject.h"

#include <cstdio>

#include "ovapi/numbertext.h"

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", u);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void CJsonObject::Key(std::string_view key) {
    if (!m_body.empty()) {
        m_body += ',';
    }
    m_body += JsonString(key);
    m_body += ':';
}

CJsonObject& CJsonObject::Text(std::string_view key, std::string_view value) {
    Key(key);
    m_body += JsonString(value);
    return *this;
}

CJsonObject& CJsonObject::Number(std::string_view key, long long value) {
    Key(key);
    m_body += std::to_string(value);
    return *this;
}

CJsonObject& CJsonObject::Real(std::string_view key, double value, int decimals) {
    Key(key);
    m_body += FixedText(value, decimals);
    return *this;
}

CJsonObject& CJsonObject::Flag(std::string_view key, bool value) {
    Key(key);
    m_body += value ? "true" : "false";
    return *this;
}

CJsonObject& CJsonObject::Null(std::string_view key) {
    Key(key);
    m_body += "null";
    return *this;
}

CJsonObject& CJsonObject::Raw(std::string_view key, std::string_view value) {
    Key(key);
    m_body += value;
    return *this;
}
