// The commands of the tray menu (menu 105), the same in the agent as in the
// service's design, and the menu's identifier.
#pragma once

#include "contracts/channels.h"
#include "contracts/wintypes.h"

inline constexpr UINT kTrayMenuId = 105;
inline constexpr UINT kCmdStartMonitor = 40006;
inline constexpr UINT kCmdEventsDisplay = 32788;
inline constexpr UINT kCmdHelp = 40002;
inline constexpr UINT kCmdAbout = 40003;
inline constexpr UINT kCmdQuitAgent = 40004;

// The console, started by "Start &Monitor..." and a double-click.
inline constexpr const char* kConsoleProgram = "Ampwarden";
// The documents list, started at the agent's start when POWER isshowcase is set.
inline constexpr const char* kShowCaseProgram = "appinfo";
// The manual, opened by "&Help...".
inline constexpr const char* kHelpFile = "help/index.html";
// The agent's running marker (one per user session) is kAgentMarker.
