// CJetDialect: turns the statements the programs write in Jet's SQL into the
// SQL of the backend in use, so the call sites stay as they are.
//
// What changes: #...# date literals become quoted 'YYYY-MM-DD HH:MM:SS' text
// (the form the dates are stored in); "DELETE * FROM" loses its '*';
// double-quoted text literals become single-quoted (Jet reads "..." as text,
// SQLite and MariaDB may read it as a name); a quoted literal compared with a
// date column is normalised like a #...# literal; [name] brackets become the
// backend's name quotes. For MariaDB, whose table names may be case
// sensitive on Linux, every table name is written in the schema's spelling,
// and backslashes in text literals are doubled (Jet keeps them literally).
// Text inside literals is never otherwise touched.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/export.h"

enum class SqlDialect { kSqlite, kMariaDb };

// The tables of the shipped schema, in its spelling.
AW_EXPORT std::span<const char* const> SchemaTableNames();

class AW_EXPORT CJetDialect {
public:
    // Knows the tables of the shipped schema; AddTableNames adds more.
    explicit CJetDialect(SqlDialect dialect);

    // Table names in the spelling the server uses (MariaDB only matters).
    void AddTableNames(const std::vector<std::string>& names);

    // Translates one statement into *out. Returns false (and sets *error)
    // when the statement cannot be translated: an unterminated literal or a
    // #...# that is not a date. *out is then unspecified.
    bool Translate(std::string_view jet, std::string* out, std::string* error) const;

    SqlDialect Dialect() const { return m_dialect; }

private:
    const std::string* CanonicalTable(std::string_view name) const;
    void AppendLiteral(std::string* out, std::string_view value) const;

    SqlDialect m_dialect;
    std::vector<std::string> m_tables;
};
