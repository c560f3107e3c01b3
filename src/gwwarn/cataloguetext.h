// The event catalogue as text: the INSERT statements of the shipped
// catalogue file (data/catalogue.sql), rows of T_Event_Type and T_WarnDef
// (other tables' rows are skipped), and the same form for the copy that the
// warning engine keeps of the catalogue it last read, so that one reader
// serves both. Only what those files hold is understood: "--" comments,
// INSERT INTO <table> (<columns>) VALUES (<row>), ... ; with numbers and
// '...' texts ('' for a quote).
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"
#include "gwwarn/warncatalogue.h"

// The text of a catalogue, readable by ParseCatalogueText.
AW_EXPORT std::string CatalogueText(const CWarnCatalogue& catalogue);

// Reads text into *out (replaced on success). false, with *error saying
// what and on which line, when it is not of the form above or a row lacks a
// column the catalogue needs.
AW_EXPORT bool ParseCatalogueText(std::string_view text, CWarnCatalogue* out, std::string* error);
