// What a warning engine is set up with. The service uses the defaults; tests
// and the demo name channels of their own and leave out the start-up pauses.
#pragma once

#include <string>

#include "contracts/channels.h"

struct GwWarnOptions {
    std::string channel = kMainChannelName;
    std::string voiceChannel = kVoiceChannelName;
    // Pauses of the start-up: before the database is connected, and before
    // the warning definitions are loaded (milliseconds).
    int connectPauseMs = 10;
    int loadPauseMs = 500;
    // The voice announcer's program; empty: kVoiceAnnouncerProgram in the
    // program directory.
    std::string announcerProgram;
};
