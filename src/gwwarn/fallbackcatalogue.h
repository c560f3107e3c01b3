// The event catalogue to use while the event database cannot be read: the
// copy of the one last read (kept in the service's state directory), or
// else the one that ships with the build (data/catalogue.sql, compiled in),
// so that events are detected, warned and counted down without a database.
#pragma once

#include "contracts/export.h"
#include "gwwarn/warncatalogue.h"

// The shipped catalogue's text.
AW_EXPORT const char* ShippedCatalogueText();

// The copy of the catalogue last read when it is there and whole, else the
// shipped one; which of them is logged when told.
AW_EXPORT CWarnCatalogue FallbackCatalogue(bool logWhich = true);

// Keeps a copy of a catalogue read from the database for FallbackCatalogue.
// true when written (a failure is logged).
AW_EXPORT bool KeepCatalogueCopy(const CWarnCatalogue& catalogue);
