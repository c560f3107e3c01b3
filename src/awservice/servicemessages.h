// The private window messages of the service window and the command of its
// "&Quit..." menu item: what the crisis manager (on the message engine's
// thread) hands to the window's thread.
#pragma once

#include "contracts/wintypes.h"

// wParam seconds, lParam event id: replace any countdown by a new one.
inline constexpr UINT kMsgCountdownStart = 5024;
// why (below), 0: close and destroy the running countdown.
inline constexpr UINT kMsgCountdownCancel = 6024;
// Why a countdown is cancelled, in kMsgCountdownCancel's wParam.
inline constexpr UINT kCountdownCancelOver = 0;     // its crisis is over
inline constexpr UINT kCountdownCancelRefused = 1;  // a user refused the shutdown
// 0, 0: the schedule runner rereads its table.
inline constexpr UINT kMsgScheduleReload = 7024;
// A menu command; wParam is the command id.
inline constexpr UINT kMsgCommand = 0x0111;
// wParam of kMsgCommand for "&Quit...": the service ends.
inline constexpr UINT kCmdQuit = 40004;
