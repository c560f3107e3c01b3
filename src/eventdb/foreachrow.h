// The one loop over a query's rows that every table reader uses: the
// facade's cursor behaves differently at the end on its two backends (the
// embedded one answers 1 for the move past the last row, the server one 0),
// and this loop ends on both.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ovdb/ovdb.h"

// Runs the query sql on db and calls row() once per result row, in order,
// with db positioned on that row. false when the query failed (row is then
// never called; the facade logged why).
template <typename Row>
bool ForEachRow(COvDB& db, const std::string& sql, Row row) {
    if (db.Open(sql.c_str()) == 0 || db.MoveFirst() == 0) {
        return false;
    }
    while (db.IsEof() == 0) {
        row();
        if (db.MoveNext() == 0) {
            break;
        }
    }
    return true;
}

// Reads the rows of the query sql into *rows, each made by row() with db
// positioned on it. false when the query failed (*rows is then as it was).
template <typename Row, typename MakeRow>
bool ReadRows(COvDB& db, const std::string& sql, std::vector<Row>* rows, MakeRow row) {
    std::vector<Row> read;
    if (!ForEachRow(db, sql, [&] { read.push_back(row()); })) {
        return false;
    }
    *rows = std::move(read);
    return true;
}
