// Splitting and running the database's SQL scripts.
#include "ovdb/sqlscript.h"

#include <strings.h>

#include "ovdb/ovdb.h"

std::vector<std::string> SplitSqlScript(const std::string& script, SqlDialect dialect) {
    const bool mariaDb = dialect == SqlDialect::kMariaDb;
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (quote != 0) {
            current.push_back(c);
            if (c == quote) {
                quote = 0;  // a doubled quote simply closes and reopens
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            current.push_back(c);
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            while (i < script.size() && script[i] != '\n') {
                ++i;
            }
            current.push_back('\n');
        } else if (c == ';') {
            statements.push_back(current);
            current.clear();
        } else if (mariaDb && script.compare(i, 13, "AUTOINCREMENT") == 0) {
            current.append("AUTO_INCREMENT");
            i += 12;
        } else {
            current.push_back(c);
        }
    }
    statements.push_back(current);
    std::vector<std::string> result;
    for (std::string& s : statements) {
        const size_t first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        const size_t last = s.find_last_not_of(" \t\r\n");
        result.push_back(s.substr(first, last - first + 1));
        if (mariaDb && strncasecmp(result.back().c_str(), "CREATE TABLE", 12) == 0) {
            result.back() += " DEFAULT CHARSET=utf8mb4";
        }
    }
    return result;
}

bool RunSqlScript(COvDB& db, const std::string& script, SqlDialect dialect, std::string* failed) {
    for (const std::string& statement : SplitSqlScript(script, dialect)) {
        if (db.ExecuteSQL(statement.c_str()) == 0) {
            if (failed != nullptr) {
                *failed = statement;
            }
            return false;
        }
    }
    return true;
}
