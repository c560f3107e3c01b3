// Listing events.
#include "ctlevents.h"

#include <cstdio>
#include <ctime>

#include "ctljson.h"
#include "ctltable.h"
#include "gwconfig/csvwriter.h"

namespace {

// The widths a followed row is printed with: a time, the longest level
// name, a name and a link of the usual lengths.
const std::vector<std::size_t> kFollowWidths = {19, 14, 22, 15};

std::string JsonLine(const EventLogRow& row) {
    CJsonObject json;
    json.Number("id", row.id)
        .Text("time", row.time)
        .Text("level", row.level)
        .Text("name", row.name)
        .Text("link", row.ip)
        .Text("memo", row.memo);
    return json.Str() + "\n";
}

}  // namespace

bool ParseDay(const std::string& text, EventDay* day) {
    int y = 0;
    int m = 0;
    int d = 0;
    char rest = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 ||
        text[4] != '-' || text[7] != '-' || y < 1970 || m < 1 || m > 12 || d < 1) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m;   // the first of the next month
    tm.tm_mday = 0;  // its day 0: the last day of month m
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    if (std::mktime(&tm) == -1 || d > tm.tm_mday) {
        return false;
    }
    *day = {y, m, d};
    return true;
}

bool ParseEventLevel(const std::string& text, int* level) {
    static const char* const kNames[] = {"general", "warning", "severe"};
    for (int i = 0; i < 3; ++i) {
        if (text == kNames[i] || text == std::to_string(i)) {
            *level = i;
            return true;
        }
    }
    if (text == "all") {
        *level = CEventLogModel::kAllLevels;
        return true;
    }
    return false;
}

std::string EventsListing(const std::vector<EventLogRow>& rows, ListFormat format) {
    std::string text;
    switch (format) {
        case ListFormat::kCsv:
            text = CsvLine(CEventLogModel::ExportHeader());
            for (const EventLogRow& row : rows) {
                text += CsvLine(CEventLogModel::ExportFields(row));
            }
            break;
        case ListFormat::kJson:
            for (const EventLogRow& row : rows) {
                text += JsonLine(row);
            }
            break;
        case ListFormat::kTable: {
            std::vector<TableRow> cells;
            for (const EventLogRow& row : rows) {
                cells.push_back(CEventLogModel::ExportFields(row));
            }
            text = TextTable(CEventLogModel::ExportHeader(), cells);
            break;
        }
    }
    return text;
}

std::string FollowedEvent(const EventLogRow& row, ListFormat format) {
    switch (format) {
        case ListFormat::kCsv:
            return CsvLine(CEventLogModel::ExportFields(row));
        case ListFormat::kJson:
            return JsonLine(row);
        case ListFormat::kTable:
            break;
    }
    return TableLine(CEventLogModel::ExportFields(row), kFollowWidths);
}
