// The warning channels as the event database numbers them (wt_id of
// T_Warn_Type and T_WarnDef).
#pragma once

inline constexpr int kChannelPager = 1;
inline constexpr int kChannelSms = 2;
inline constexpr int kChannelEmail = 3;
inline constexpr int kChannelSound = 4;
inline constexpr int kChannelNetMessage = 5;
inline constexpr int kChannelPopup = 6;
inline constexpr int kChannelVoice = 7;
inline constexpr int kChannelWebhook = 8;
inline constexpr int kChannelCommand = 9;
