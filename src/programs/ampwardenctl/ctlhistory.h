// "ampwardenctl history": the measurements the service stored in T_History
// for a range of whole days, oldest first, as CSV (RFC 4180, with a line of
// column names) or JSON lines, under names a reader understands rather than
// the table's own (H_srdy is input_voltage).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ctlevents.h"

class COvDB;

// The column names, in the order of the fields.
const std::vector<std::string>& HistoryColumns();

// Reads the range and hands each row, formatted, to line (a CSV or JSON
// line with its line end; CSV starts with the names). false when the
// database could not be read.
bool ReadHistory(COvDB& db, const EventDay& from, const EventDay& to, ListFormat format,
                 const std::function<void(const std::string&)>& line);
