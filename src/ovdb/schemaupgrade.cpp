// The upgrade of an event database in use to this release's scripts.
#include "ovdb/schemaupgrade.h"

#include <strings.h>

#include <cctype>
#include <map>
#include <regex>

#include "ovdb/ovdb.h"
#include "ovdb/sqlscript.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The tables of a schema whose rows carry a key of their own (an INTEGER
// PRIMARY KEY that is not AUTOINCREMENT), by lower-case table name, with
// that key's column.
std::map<std::string, std::string> KeyedTables(const std::string& schema) {
    std::map<std::string, std::string> keys;
    static const std::regex table(
        R"(CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+)\s*\(([^;]*)\))", std::regex::icase);
    static const std::regex key(R"((\w+)\s+INTEGER\s+PRIMARY\s+KEY\b(\s+AUTOINCREMENT)?)",
                                std::regex::icase);
    for (std::sregex_iterator t(schema.begin(), schema.end(), table), end; t != end; ++t) {
        const std::string body = (*t)[2];
        std::smatch k;
        if (std::regex_search(body, k, key) && !k[2].matched) {
            keys[Lower((*t)[1])] = k[1];
        }
    }
    return keys;
}

// A catalogue statement as it applies to an existing database: an insert
// into a keyed table that names the key adds the rows whose key is missing;
// any other insert adds nothing (empty).
std::string InsertWhereMissing(const std::string& statement,
                               const std::map<std::string, std::string>& keys) {
    static const std::regex insert(R"(^\s*INSERT\s+INTO\s+(\w+)\s*\(([^)]*)\))", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(statement, m, insert)) {
        return {};
    }
    auto found = keys.find(Lower(m[1]));
    if (found == keys.end()) {
        return {};
    }
    const std::string columns = m[2];
    static const std::regex word(R"(\w+)");
    bool namesKey = false;
    for (std::sregex_iterator w(columns.begin(), columns.end(), word), end; w != end; ++w) {
        namesKey = namesKey || strcasecmp(w->str().c_str(), found->second.c_str()) == 0;
    }
    if (!namesKey) {
        return {};
    }
    const size_t into = static_cast<size_t>(m.position(0)) + m.str(0).find_first_not_of(" \t\r\n");
    return statement.substr(0, into) + "INSERT OR IGNORE" + statement.substr(into + 6);
}

}  // namespace

std::vector<std::string> SchemaUpgradeStatements(const std::string& schema,
                                                 const std::string& catalogue) {
    const std::map<std::string, std::string> keys = KeyedTables(schema);
    std::vector<std::string> statements = SplitSqlScript(schema, SqlDialect::kSqlite);
    for (const std::string& insert : SplitSqlScript(catalogue, SqlDialect::kSqlite)) {
        if (std::string where = InsertWhereMissing(insert, keys); !where.empty()) {
            statements.push_back(where);
        }
    }
    return statements;
}

bool UpgradeSchema(COvDB& db, const std::string& schema, const std::string& catalogue,
                   std::string* failed) {
    if (failed != nullptr) {
        failed->clear();
    }
    if (db.ExecuteSQL("BEGIN IMMEDIATE") == 0) {
        return false;
    }
    for (const std::string& statement : SchemaUpgradeStatements(schema, catalogue)) {
        if (db.ExecuteSQL(statement.c_str()) == 0) {
            if (failed != nullptr) {
                *failed = statement;
            }
            db.ExecuteSQL("ROLLBACK");
            return false;
        }
    }
    if (db.ExecuteSQL("COMMIT") == 0) {
        if (failed != nullptr) {
            *failed = "COMMIT";
        }
        db.ExecuteSQL("ROLLBACK");
        return false;
    }
    return true;
}
