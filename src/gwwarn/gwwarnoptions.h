// What a warning engine is set up with. The service uses the defaults; tests
// and the demo name channels of their own and leave out the start-up pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "contracts/channels.h"

struct GwWarnOptions {
    std::string channel = kMainChannelName;
    std::string voiceChannel = kVoiceChannelName;
    // Pauses of the start-up: before the database is connected, and before
    // the warning definitions are loaded (milliseconds).
    int connectPauseMs = 10;
    int loadPauseMs = 500;
    // How long the start waits for the database (after the load pause)
    // before it goes on with the catalogue it last read or the shipped one;
    // and how often a database that cannot be reached is tried again (ms).
    int databaseWaitMs = 2000;
    int databaseRetryMs = 5000;
    // The process whose members' status items are the UPS's readings (the
    // service's own, where its UPS module runs); 0: any member's. With one
    // set, what the channel stored before the start is not evaluated
    // either: any member may have written it.
    unsigned statusSender = 0;
    // The voice announcer's program; empty: kVoiceAnnouncerProgram in the
    // program directory.
    std::string announcerProgram;
    // The clock of the warnings' rate limit, milliseconds of a monotonic
    // clock; empty: the steady clock. Tests give their own.
    std::function<std::int64_t()> clockMs;
};
