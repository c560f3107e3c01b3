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
// Shows the countdown again after Hide (only offered while one runs).
inline constexpr UINT kCmdShowCountdown = 40010;

// The console (kConsoleProgram) is started by "Start &Monitor..." and a
// double-click; the documents list (kShowCaseProgram) at the agent's start
// when POWER isshowcase is set; the manual (kHelpFile) opens on "&Help...".
// The agent's running marker (one per user session) is kAgentMarker.
