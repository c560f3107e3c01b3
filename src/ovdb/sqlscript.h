// SQL scripts as the event database's schema and catalogue files are
// written: statements ended by ';', "--" comments, text in single or double
// quotes (a doubled quote inside them is a quote), and the SQLite words of
// the schema, which the server backend spells its own way.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class COvDB;

enum class SqlDialect { kSqlite, kMariaDb };

// The statements of script, in order, each without its ';', comments and the
// blanks around it; empty statements (";;", a comment alone) are left out.
// A ';' or "--" inside quotes is text. For kMariaDb, AUTOINCREMENT outside
// quotes becomes AUTO_INCREMENT and every CREATE TABLE gets
// "DEFAULT CHARSET=utf8mb4", whatever the database's default (often latin1):
// the programs store translated UTF-8 text that a latin1 table refuses,
// losing the event.
AW_EXPORT std::vector<std::string> SplitSqlScript(const std::string& script, SqlDialect dialect);

// Runs every statement of script on db, in order, and stops at the first that
// fails: false, with *failed (may be null) that statement.
AW_EXPORT bool RunSqlScript(COvDB& db, const std::string& script, SqlDialect dialect,
                            std::string* failed = nullptr);
