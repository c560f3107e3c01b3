// What the service publishes on the channel at start-up: every setting that
// an item carries, read from the settings file, and then the status items
// the channel does not hold yet at "normal", so that every member starts
// from the same values.
#pragma once

#include <string>

#include "awservice/crisismanager.h"
#include "contracts/export.h"

// Reads every key of the settings table that has an item, with its type and
// cut length, from file, and sends them in one group. Event recording (1543,
// RECORD isaffair) and history recording (1544, isrecord) go out as stored,
// so that a user who switched them on keeps them over a restart (the events
// of the very power failure that restarted the machine are recorded). When
// the file is missing (it could not be written), the defaults it would have
// held go out. The
// closing type read is also kept in manager. Returns 1, or 0 when the group
// could not be sent (logged).
AW_EXPORT int PublishSettings(CCrisisManager& manager, const std::string& file);

// Sends one group with the indications 560 ... 567 at 0, leaving out those
// the channel already holds (nothing is sent when it holds them all).
// Returns 1, or 0 when the group could not be sent.
AW_EXPORT int PublishNormalStatus(COvLMsg& member);
