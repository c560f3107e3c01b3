// Reaching the running service without systemd: whether it runs (its running
// marker is held) and asking it to quit (item 2048 on its channel, as its
// tray menu's "&Quit..." and the console do).
#pragma once

#include <string>

#include "contracts/channels.h"
#include "contracts/export.h"

AW_EXPORT bool ServiceRuns();
// Joins channel for a moment and sends 2048 = 1. 1 when it was sent.
AW_EXPORT int AskServiceToQuit(const std::string& channel = kMainChannelName);
