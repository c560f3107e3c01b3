// The console's link to the monitoring service, made once at start-up: join
// the channel, find out whether the service runs, offer to start it when it
// does not (through the service manager, or directly where none runs), and
// start this session's agent when it is not running. What the link does
// with the user and the system goes through the hooks, so that a test can
// answer for the user and count what was started.
#pragma once

#include <functional>
#include <string>

class CConsoleMsg;

struct ServiceLinkHooks {
    // Asks the question; true for OK.
    std::function<bool(const std::string& question)> ask;
    // Shows an error (the program then ends).
    std::function<void(const std::string& text, const std::string& caption)> error;
    // Starts the service.
    std::function<void()> startService;
    // Whether the service runs (its running marker is held).
    std::function<bool()> serviceRuns;
    // Waits, keeping the program's events flowing.
    std::function<void(int ms)> wait;
    // Whether this session's agent runs, and starting it.
    std::function<bool()> agentRuns;
    std::function<void()> startAgent;
    // The message for an account that cannot use the channel (empty: none).
    std::function<std::string()> accessProblem;
};

// The hooks of the real console (message boxes, COvSysSrv, the markers, the
// agent in the program directory).
ServiceLinkHooks ConsoleServiceLinkHooks();

// true when the console is linked; false when it must end (the user was
// told why, or declined to start the service).
bool LinkToService(CConsoleMsg& member, const std::string& channel, const ServiceLinkHooks& hooks);

// How long the service may take to hold its marker once started.
inline constexpr int kServiceStartMs = 3000;
