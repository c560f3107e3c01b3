// What the session agent reads from "ampwarden.ini" at its start: the
// pop-up and sound switches, the sound option and idle count (WARNING
// `iswindow`, `issound`, `sounddegree`, `idletime`, 0 when missing), the
// sound folder, the documents list switch (POWER `isshowcase`), the tool
// tip (ABOUT `version`) and the network message port (WARNING
// `netmsgport`).
#pragma once

#include <string>

#include "contracts/export.h"

struct AW_EXPORT AgentSettings {
    int isWindow = 0;
    int isSound = 0;
    int soundDegree = 0;
    unsigned idleTime = 0;
    bool isShowCase = false;
    std::string soundDirectory;  // program directory, the folder, '/'
    std::string version;
    int netMsgPort = 0;

    static AgentSettings Read(const std::string& settingsFile);
};
