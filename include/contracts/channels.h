// The names of the message channels, of the programs that start one another
// and of the running markers by which they find one another.
#pragma once

// The channel every program joins.
inline constexpr const char* kMainChannelName = "Global\\Ampwarden";
// The channel between the warning engine and the voice announcer.
inline constexpr const char* kVoiceChannelName = "Global\\VoiceWarn";

// The voice announcer: its program in the program directory, and the
// running marker it holds once it has joined the voice channel.
inline constexpr const char* kVoiceAnnouncerProgram = "SendMsg";
inline constexpr const char* kVoiceAnnouncerMarker = "Global\\SendMsg";

// The monitoring service: its service name (also its program's name in the
// program directory) and the marker it holds while it runs.
inline constexpr const char* kServiceName = "AwService";
inline constexpr const char* kServiceMarker = "Global\\AwService";

// The console: its program, and the marker held for the life of one console
// per user session.
inline constexpr const char* kConsoleProgram = "Ampwarden";
inline constexpr const char* kConsoleMarker = "Global\\AmpwardenUI";

// The session agent, which the console starts when its marker is absent.
inline constexpr const char* kAgentProgram = "AwSevUI";
inline constexpr const char* kAgentMarker = "Global\\AwSevUIRun";

// What the desktop programs open for the user: the list of the documents
// that the shutdown saved, and the HTML manual (opened with xdg-open).
inline constexpr const char* kShowCaseProgram = "appinfo";
inline constexpr const char* kHelpFile = "help/index.html";
