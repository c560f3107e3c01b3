// Tables as the tool prints them for a person: columns two blanks apart,
// each as wide as its widest cell (counted in characters, not bytes), the
// last one not padded; control characters of a cell shown as blanks so
// that a cell never breaks a row.
#pragma once

#include <string>
#include <vector>

using TableRow = std::vector<std::string>;

std::string TextTable(const TableRow& header, const std::vector<TableRow>& rows);
// One row with the widths given (a wider cell pushes the rest right).
std::string TableLine(const TableRow& cells, const std::vector<std::size_t>& widths);
// The widths of the header and rows together.
std::vector<std::size_t> TableWidths(const TableRow& header, const std::vector<TableRow>& rows);
