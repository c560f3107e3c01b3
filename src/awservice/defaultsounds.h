// The default sound descriptions of the warning definitions: when the
// service writes the default settings file (at a start without one), the
// sound-channel rows of the database get their shipped sound files back and
// are switched on.
#pragma once

#include "contracts/export.h"

class COvDB;

// Sends one update per event in the order of the event catalogue, stopping
// at the first that fails (logged with its statement). 1 when all went
// through, 0 otherwise.
AW_EXPORT int RestoreDefaultSounds(COvDB& db);
