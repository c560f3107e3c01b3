// Writing and reading the catalogue's text.
#include "gwwarn/cataloguetext.h"

#include <charconv>
#include <optional>
#include <variant>
#include <vector>

namespace {

const char* const kEventTypeColumns =
    "et_id, et_desc, et_level, et_mask, et_param, et_param_type, et_value1, et_value2";
const char* const kDefinitionColumns =
    "et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, wd_active";

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

std::string Number(float value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

using Value = std::variant<double, std::string>;

class CReader {
public:
    explicit CReader(std::string_view text) : m_text(text) {}

    // Skips blanks and "--" comments; true when something is left.
    bool More() {
        for (;;) {
            while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) {
                Advance();
            }
            if (m_text.substr(m_pos, 2) != "--") {
                return m_pos < m_text.size();
            }
            while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                Advance();
            }
        }
    }
    bool Take(char c) {
        if (More() && m_text[m_pos] == c) {
            Advance();
            return true;
        }
        return false;
    }
    std::optional<std::string> Word() {
        if (!More()) {
            return std::nullopt;
        }
        std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) {
            Advance();
        }
        if (m_pos == start) {
            return std::nullopt;
        }
        return LowerText(m_text.substr(start, m_pos - start));
    }
    bool Keyword(const char* word) {
        std::size_t pos = m_pos, line = m_line;
        std::optional<std::string> w = Word();
        if (w && *w == word) {
            return true;
        }
        m_pos = pos;
        m_line = line;
        return false;
    }
    std::optional<Value> ReadValue() {
        if (!More()) {
            return std::nullopt;
        }
        if (m_text[m_pos] == '\'') {
            Advance();
            std::string text;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    return std::nullopt;
                }
                char c = m_text[m_pos];
                Advance();
                if (c == '\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
                        Advance();
                    } else {
                        return Value(std::move(text));
                    }
                }
                text += c;
            }
        }
        std::size_t start = m_pos;
        while (m_pos < m_text.size() && (IsWordChar(m_text[m_pos]) || m_text[m_pos] == '-' ||
                                         m_text[m_pos] == '+' || m_text[m_pos] == '.')) {
            Advance();
        }
        std::string_view number = m_text.substr(start, m_pos - start);
        double value = 0;
        auto result = std::from_chars(number.data(), number.data() + number.size(), value);
        if (number.empty() || result.ec != std::errc() ||
            result.ptr != number.data() + number.size()) {
            return std::nullopt;
        }
        return Value(value);
    }
    std::size_t Line() const { return m_line; }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }
    void Advance() {
        m_line += m_text[m_pos] == '\n' ? 1 : 0;
        ++m_pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

// One row by column name.
class CRow {
public:
    CRow(const std::vector<std::string>& columns, const std::vector<Value>& values)
        : m_columns(columns), m_values(values) {}
    const Value* Find(const char* column) const {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i] == column) {
                return &m_values[i];
            }
        }
        return nullptr;
    }
    bool Int(const char* column, int* out) const {
        const Value* v = Find(column);
        if (v == nullptr || !std::holds_alternative<double>(*v)) {
            return false;
        }
        *out = static_cast<int>(std::get<double>(*v));
        return true;
    }
    bool Float(const char* column, float* out) const {
        const Value* v = Find(column);
        if (v == nullptr || !std::holds_alternative<double>(*v)) {
            return false;
        }
        *out = static_cast<float>(std::get<double>(*v));
        return true;
    }
    bool Text(const char* column, std::string* out) const {
        const Value* v = Find(column);
        if (v == nullptr || !std::holds_alternative<std::string>(*v)) {
            return false;
        }
        *out = std::get<std::string>(*v);
        return true;
    }

private:
    const std::vector<std::string>& m_columns;
    const std::vector<Value>& m_values;
};

bool EventTypeOf(const CRow& row, CEventType* t) {
    return row.Int("et_id", &t->eventId) && row.Text("et_desc", &t->desc) &&
           row.Int("et_level", &t->level) && row.Int("et_mask", &t->condition.mask) &&
           row.Int("et_param", &t->param) && row.Int("et_param_type", &t->condition.paramType) &&
           row.Float("et_value1", &t->condition.value1) &&
           row.Float("et_value2", &t->condition.value2);
}

bool DefinitionOf(const CRow& row, CWarnDefinition* d) {
    return row.Int("et_id", &d->eventId) && row.Int("wt_id", &d->warnType) &&
           row.Text("wd_user", &d->user) && row.Text("wd_target", &d->target) &&
           row.Text("wd_desc", &d->desc) && row.Text("wd_memo", &d->memo) &&
           row.Int("wd_active", &d->active);
}

}  // namespace

std::string CatalogueText(const CWarnCatalogue& catalogue) {
    std::string text;
    if (!catalogue.eventTypes.empty()) {
        text += std::string("INSERT INTO T_Event_Type (") + kEventTypeColumns + ") VALUES\n";
        for (std::size_t i = 0; i < catalogue.eventTypes.size(); ++i) {
            const CEventType& t = catalogue.eventTypes[i];
            text += "    (" + std::to_string(t.eventId) + ", " + Quoted(t.desc) + ", " +
                    std::to_string(t.level) + ", " + std::to_string(t.condition.mask) + ", " +
                    std::to_string(t.param) + ", " + std::to_string(t.condition.paramType) + ", " +
                    Number(t.condition.value1) + ", " + Number(t.condition.value2) + ")" +
                    (i + 1 < catalogue.eventTypes.size() ? ",\n" : ";\n");
        }
    }
    if (!catalogue.definitions.empty()) {
        text += std::string("INSERT INTO T_WarnDef (") + kDefinitionColumns + ") VALUES\n";
        for (std::size_t i = 0; i < catalogue.definitions.size(); ++i) {
            const CWarnDefinition& d = catalogue.definitions[i];
            text += "    (" + std::to_string(d.eventId) + ", " + std::to_string(d.warnType) + ", " +
                    Quoted(d.user) + ", " + Quoted(d.target) + ", " + Quoted(d.desc) + ", " +
                    Quoted(d.memo) + ", 0, " + std::to_string(d.active) + ")" +
                    (i + 1 < catalogue.definitions.size() ? ",\n" : ";\n");
        }
    }
    return text;
}

bool ParseCatalogueText(std::string_view text, CWarnCatalogue* out, std::string* error) {
    CReader reader(text);
    CWarnCatalogue read;
    auto fail = [&](const std::string& what) {
        *error = what + " on line " + std::to_string(reader.Line());
        return false;
    };
    while (reader.More()) {
        if (!reader.Keyword("insert") || !reader.Keyword("into")) {
            return fail("no INSERT INTO");
        }
        std::optional<std::string> table = reader.Word();
        if (!table || !reader.Take('(')) {
            return fail("no table and columns");
        }
        std::vector<std::string> columns;
        do {
            std::optional<std::string> column = reader.Word();
            if (!column) {
                return fail("a column without a name");
            }
            columns.push_back(*column);
        } while (reader.Take(','));
        if (!reader.Take(')') || !reader.Keyword("values")) {
            return fail("no VALUES");
        }
        do {
            if (!reader.Take('(')) {
                return fail("no row");
            }
            std::vector<Value> values;
            do {
                std::optional<Value> value = reader.ReadValue();
                if (!value) {
                    return fail("a value that is neither a number nor a text");
                }
                values.push_back(std::move(*value));
            } while (reader.Take(','));
            if (!reader.Take(')') || values.size() != columns.size()) {
                return fail("a row of " + std::to_string(values.size()) + " values for " +
                            std::to_string(columns.size()) + " columns");
            }
            CRow row(columns, values);
            if (*table == "t_event_type") {
                CEventType t;
                if (!EventTypeOf(row, &t)) {
                    return fail("an event type without all its columns");
                }
                read.eventTypes.push_back(std::move(t));
            } else if (*table == "t_warndef") {
                CWarnDefinition d;
                if (!DefinitionOf(row, &d)) {
                    return fail("a warning definition without all its columns");
                }
                read.definitions.push_back(std::move(d));
            }
        } while (reader.Take(','));
        if (!reader.Take(';')) {
            return fail("no ';' after the rows");
        }
    }
    *out = std::move(read);
    return true;
}
