// The names of the message channels and of the voice announcer, which the
// warning engine and the announcer both use.
#pragma once

// The channel every program joins.
inline constexpr const char* kMainChannelName = "Global\\Ampwarden";
// The channel between the warning engine and the voice announcer.
inline constexpr const char* kVoiceChannelName = "Global\\VoiceWarn";

// The voice announcer: its program in the program directory, and the
// running marker it holds once it has joined the voice channel.
inline constexpr const char* kVoiceAnnouncerProgram = "SendMsg";
inline constexpr const char* kVoiceAnnouncerMarker = "Global\\SendMsg";
