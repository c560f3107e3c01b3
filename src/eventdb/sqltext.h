// A text value as a literal of a statement: enclosed in quote and escaped
// for it (COvDB::EscapeText), so that a value holding that quote stays one
// value whatever it holds.
#pragma once

#include <string>

#include "ovdb/ovdb.h"

inline std::string SqlText(const std::string& text, char quote = '\'') {
    return quote + COvDB::EscapeText(text, quote) + quote;
}
