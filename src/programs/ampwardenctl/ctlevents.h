// "ampwardenctl events": the recorded events of whole days (as the History
// Event Log lists them, newest first, by level), as a table, as CSV (the
// columns and the RFC 4180 form of the dialog's export) or as JSON lines,
// and, with --follow, the events recorded from then on, oldest first.
#pragma once

#include <string>

#include "gwconfig/eventlogmodel.h"

enum class ListFormat { kTable, kCsv, kJson };

// "YYYY-MM-DD" (a real calendar day); false for anything else.
bool ParseDay(const std::string& text, EventDay* day);
// "general", "warning", "severe" or their numbers 0-2, "all"; false else.
bool ParseEventLevel(const std::string& text, int* level);

// The rows as the format prints them: a table with a header, CSV with its
// line of column names, or one JSON object per line. followed: rows printed
// one by one after the listing (no header again, the table's widths given).
std::string EventsListing(const std::vector<EventLogRow>& rows, ListFormat format);
std::string FollowedEvent(const EventLogRow& row, ListFormat format);
