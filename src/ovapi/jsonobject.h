// JSON objects as the programs write them (the tool's JSON lines, the
// webhook bodies, the MQTT payloads): keys in the order they were added,
// numbers with a '.' whatever the locale, and texts escaped as RFC 8259
// asks (control characters as \u escapes, so that a name with a line break
// never splits a line).
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"

// text as a JSON string, quotes included.
AW_EXPORT std::string JsonString(std::string_view text);

class AW_EXPORT CJsonObject {
public:
    CJsonObject& Text(std::string_view key, std::string_view value);
    CJsonObject& Number(std::string_view key, long long value);
    // With that many decimals.
    CJsonObject& Real(std::string_view key, double value, int decimals);
    CJsonObject& Flag(std::string_view key, bool value);
    CJsonObject& Null(std::string_view key);
    // value is JSON already (an object or an array).
    CJsonObject& Raw(std::string_view key, std::string_view value);

    // The object, without a line end.
    std::string Str() const { return "{" + m_body + "}"; }

private:
    void Key(std::string_view key);

    std::string m_body;
};
