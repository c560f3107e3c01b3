// Fuzzes the Jet translation and the date parser: any statement is either
// refused or translated without a fault, and any value put into a literal
// with doubled quotes comes out of the translation as exactly that value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ovdb/jetdialect.h"
#include "ovdb/sqldate.h"

namespace {

std::string Doubled(const std::string& value, char quote) {
    std::string out;
    for (char c : value) {
        if (c == quote) {
            out.push_back(quote);
        }
        out.push_back(c);
    }
    return out;
}

std::string Literal(const std::string& value, SqlDialect dialect) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') {
            out.push_back('\'');
        } else if (c == '\\' && dialect == SqlDialect::kMariaDb) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    SYSTEMTIME t;
    if (ParseSqlDate(input, &t) && FormatSqlDate(t).size() != 19) {
        __builtin_trap();
    }
    for (SqlDialect dialect : {SqlDialect::kSqlite, SqlDialect::kMariaDb}) {
        CJetDialect jet(dialect);
        std::string out;
        std::string error;
        jet.Translate(input, &out, &error);

        const std::string sql = "update T_WarnDef set wd_user='" + Doubled(input, '\'') +
                                "', wd_target=\"" + Doubled(input, '"') + "\" where wd_userid=1";
        const std::string expected = "update T_WarnDef set wd_user=" + Literal(input, dialect) +
                                     ", wd_target=" + Literal(input, dialect) +
                                     " where wd_userid=1";
        if (!jet.Translate(sql, &out, &error) || out != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
