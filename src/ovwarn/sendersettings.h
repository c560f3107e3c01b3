// The transport settings of the senders, read from the settings file at
// each send, so that a changed value takes effect with the next message.
#pragma once

#include <string>

struct SenderSettings {
    int netMsgPort = 8260;
    std::string netMsgBroadcast;
    std::string soundDevice;
    int sendTimeoutSec = 30;
    std::string caFile;  // empty: the system's authorities
    int commandTimeoutSec = 30;
};

// The current values; a missing or unusable value reads as its default.
SenderSettings ReadSenderSettings();
