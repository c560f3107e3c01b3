// Bringing an event database that is already in use up to the schema and
// catalogue scripts of this release: the tables and indexes the schema has
// new, and those rows of the catalogue whose key the database lacks. Rows
// already there are never changed (a user may have changed them), and rows
// without a key of their own (the warnings of "SYSTEM") are not added, since
// a user may have deleted them.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class COvDB;

// The statements that do it on SQLite, in order: the schema's own (each
// creates only what is missing: "IF NOT EXISTS"), then each catalogue insert
// into a table with a key of its own (an INTEGER PRIMARY KEY that is not
// AUTOINCREMENT) that names that key, as "INSERT OR IGNORE". Any other
// catalogue statement is left out.
AW_EXPORT std::vector<std::string> SchemaUpgradeStatements(const std::string& schema,
                                                           const std::string& catalogue);

// Runs them on db in one transaction: all or nothing. false when the
// database is busy (*failed empty) or a statement or the commit fails
// (*failed that statement, or "COMMIT"); *failed may be null.
AW_EXPORT bool UpgradeSchema(COvDB& db, const std::string& schema, const std::string& catalogue,
                             std::string* failed = nullptr);
