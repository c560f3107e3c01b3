// Printing tables.
#include "ctltable.h"

#include <algorithm>

namespace {

std::size_t Characters(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string Cell(const std::string& text) {
    std::string cell = text;
    for (char& c : cell) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return cell;
}

}  // namespace

std::vector<std::size_t> TableWidths(const TableRow& header, const std::vector<TableRow>& rows) {
    std::vector<std::size_t> widths(header.size(), 0);
    auto widen = [&](const TableRow& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], Characters(row[i]));
        }
    };
    widen(header);
    for (const TableRow& row : rows) {
        widen(row);
    }
    return widths;
}

std::string TableLine(const TableRow& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string cell = Cell(cells[i]);
        line += cell;
        if (i + 1 < cells.size()) {
            const std::size_t width = i < widths.size() ? widths[i] : 0;
            const std::size_t used = Characters(cell);
            line.append(width > used ? width - used : 0, ' ');
            line += "  ";
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line + "\n";
}

std::string TextTable(const TableRow& header, const std::vector<TableRow>& rows) {
    const std::vector<std::size_t> widths = TableWidths(header, rows);
    std::string text = TableLine(header, widths);
    for (const TableRow& row : rows) {
        text += TableLine(row, widths);
    }
    return text;
}
