// A single pass over the statement: literals are read with Jet's quoting
// rules and written again with the target's, so a value can never leak out of
// its literal while it is rewritten.
#include "ovdb/jetdialect.h"

#include <strings.h>

#include "ovapi/text.h"
#include "ovdb/sqldate.h"

namespace {

const char* const kSchemaTables[] = {"T_Event",     "T_Event_Type", "T_WarnDef",
                                     "T_Warn_Type", "T_History",    "T_Schedule"};

}  // namespace

std::span<const char* const> SchemaTableNames() {
    return kSchemaTables;
}

namespace {

// Columns that hold dates, so that a quoted literal compared with one is a date.
const char* const kDateColumns[] = {"e_date", "s_begin", "H_date"};

using ovtext::SameName;

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDateColumn(std::string_view name) {
    for (const char* column : kDateColumns) {
        if (SameName(name, column)) {
            return true;
        }
    }
    return false;
}

// Reads a literal that opens with quote at sql[*pos]; a doubled quote stands
// for one. Leaves *pos after the closing quote.
bool ReadQuoted(std::string_view sql, size_t* pos, std::string* value) {
    const char quote = sql[*pos];
    value->clear();
    for (size_t i = *pos + 1; i < sql.size(); ++i) {
        if (sql[i] != quote) {
            value->push_back(sql[i]);
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            value->push_back(quote);
            ++i;
            continue;
        }
        *pos = i + 1;
        return true;
    }
    return false;
}

// What came last outside blanks, for the date-comparison rule.
enum class Last { kOther, kDateColumn, kDateColumnCompared };

bool IsComparison(char c) {
    return c == '=' || c == '<' || c == '>';
}

}  // namespace

CJetDialect::CJetDialect(SqlDialect dialect) : m_dialect(dialect) {
    m_tables.assign(std::begin(kSchemaTables), std::end(kSchemaTables));
}

void CJetDialect::AddTableNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        bool known = false;
        for (std::string& table : m_tables) {
            if (SameName(table, name)) {
                table = name;  // the server's spelling wins
                known = true;
            }
        }
        if (!known) {
            m_tables.push_back(name);
        }
    }
}

const std::string* CJetDialect::CanonicalTable(std::string_view name) const {
    for (const std::string& table : m_tables) {
        if (SameName(table, name)) {
            return &table;
        }
    }
    return nullptr;
}

void CJetDialect::AppendLiteral(std::string* out, std::string_view value) const {
    out->push_back('\'');
    for (char c : value) {
        if (c == '\'') {
            out->push_back('\'');
        } else if (c == '\\' && m_dialect == SqlDialect::kMariaDb) {
            out->push_back('\\');
        }
        out->push_back(c);
    }
    out->push_back('\'');
}

bool CJetDialect::Translate(std::string_view sql, std::string* out, std::string* error) const {
    out->clear();
    out->reserve(sql.size() + 16);
    std::string value;
    Last last = Last::kOther;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (ovtext::IsBlank(c, ovtext::kWordBlanks)) {
            out->push_back(c);
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            if (!ReadQuoted(sql, &i, &value)) {
                *error = "unterminated text literal";
                return false;
            }
            SYSTEMTIME date;
            if (last == Last::kDateColumnCompared && ParseSqlDate(value, &date)) {
                value = FormatSqlDate(date);
            }
            AppendLiteral(out, value);
            last = Last::kOther;
            continue;
        }
        if (c == '#') {
            size_t end = sql.find('#', i + 1);
            SYSTEMTIME date;
            if (end == std::string_view::npos ||
                !ParseSqlDate(sql.substr(i + 1, end - i - 1), &date)) {
                *error = "malformed date literal";
                return false;
            }
            AppendLiteral(out, FormatSqlDate(date));
            i = end + 1;
            last = Last::kOther;
            continue;
        }
        if (c == '[') {
            size_t end = sql.find(']', i + 1);
            if (end == std::string_view::npos) {
                *error = "unterminated bracketed name";
                return false;
            }
            std::string_view name = sql.substr(i + 1, end - i - 1);
            const std::string* table =
                m_dialect == SqlDialect::kMariaDb ? CanonicalTable(name) : nullptr;
            const char quote = m_dialect == SqlDialect::kMariaDb ? '`' : '"';
            out->push_back(quote);
            out->append(table != nullptr ? std::string_view(*table) : name);
            out->push_back(quote);
            last = IsDateColumn(name) ? Last::kDateColumn : Last::kOther;
            i = end + 1;
            continue;
        }
        if (IsNameStart(c)) {
            size_t end = i;
            while (end < sql.size() && IsNameChar(sql[end])) {
                ++end;
            }
            std::string_view name = sql.substr(i, end - i);
            i = end;
            if (SameName(name, "DELETE")) {
                // "DELETE * FROM": Jet's '*' names no column, the others reject it.
                size_t j = i;
                while (j < sql.size() && ovtext::IsBlank(sql[j], ovtext::kWordBlanks)) {
                    ++j;
                }
                if (j < sql.size() && sql[j] == '*') {
                    size_t k = j + 1;
                    while (k < sql.size() && ovtext::IsBlank(sql[k], ovtext::kWordBlanks)) {
                        ++k;
                    }
                    if (k + 4 <= sql.size() && SameName(sql.substr(k, 4), "FROM") &&
                        (k + 4 == sql.size() || !IsNameChar(sql[k + 4]))) {
                        out->append(name);
                        out->push_back(' ');
                        i = k;
                        last = Last::kOther;
                        continue;
                    }
                }
            }
            const std::string* table =
                m_dialect == SqlDialect::kMariaDb ? CanonicalTable(name) : nullptr;
            out->append(table != nullptr ? std::string_view(*table) : name);
            last = IsDateColumn(name) ? Last::kDateColumn : Last::kOther;
            continue;
        }
        if (IsComparison(c) && (last == Last::kDateColumn || last == Last::kDateColumnCompared)) {
            out->push_back(c);
            ++i;
            last = Last::kDateColumnCompared;
            continue;
        }
        out->push_back(c);
        ++i;
        if (c != '.') {
            last = Last::kOther;
        }
    }
    return true;
}
