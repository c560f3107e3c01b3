// An entry to the journal over its native protocol, as systemd documents
// it: one datagram to /run/systemd/journal/socket of "KEY=value" lines, a
// value that holds a line end as KEY, its 64-bit little-endian length and
// the bytes; an entry too big for a datagram goes as a sealed memory file
// whose descriptor the datagram carries.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

// fields: "KEY=value" each. false when the journal did not take the entry
// (no journal runs, or the socket refused it).
AW_EXPORT bool SendToJournal(const std::vector<std::string>& fields);
