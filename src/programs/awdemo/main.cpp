// awdemo: the timeline of scripts/demo, and its scenario. It follows the
// channel, the event table, the result log, the files named with --follow
// and the recording backend's file, and prints what happens.
//
//   awdemo --control FILE --power FILE --log FILE [--netport N]
//          [--follow FILE LABEL]... (--scenario | --interactive)
//
// --scenario writes the state changes of the scripted demo into the
// simulator's control file at the right moments: a mains failure, the mains
// back before the countdown ends (it is cancelled), a failure again, and a
// countdown that runs out into the shutdown sequence; it ends once the
// power-off was recorded. --interactive passes each line typed to the
// simulator until "quit" or the end of input.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "contracts/channels.h"
#include "contracts/events.h"
#include "demotimeline.h"

namespace {

void Control(const std::string& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << "\n";
}

int Scenario(CDemoTimeline& timeline, const std::string& control) {
    using S = CDemoTimeline::State;
    timeline.Print("demo    waiting for the service to find the UPS");
    if (!timeline.WaitFor([](const S& s) { return s.connected == 0; }, 60000)) {
        timeline.Print("demo    the UPS was not found within a minute: see the service's lines");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    timeline.Print("demo    >>> the mains fail");
    Control(control, "mains fail");
    if (!timeline.WaitFor([](const S& s) { return s.countdowns >= 1; }, 30000)) {
        timeline.Print("demo    no countdown started");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(12));
    timeline.Print("demo    >>> the mains return before the countdown ends");
    Control(control, "mains restore");
    const UINT cleared = ClearingEventOf(kEventMainsFailed);
    timeline.WaitFor(
        [&](const S& s) {
            for (int e : s.warned) {
                if (static_cast<UINT>(e) == cleared) {
                    return true;
                }
            }
            return false;
        },
        30000);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    timeline.Print("demo    >>> the mains fail again, and stay off");
    Control(control, "mains fail");
    if (!timeline.WaitFor([](const S& s) { return s.countdowns >= 2; }, 30000)) {
        timeline.Print("demo    no second countdown started");
        return 1;
    }
    if (!timeline.WaitFor([](const S& s) { return s.powerRequests >= 1; }, 180000)) {
        timeline.Print("demo    no power-off was requested");
        return 1;
    }
    // The UPS's own turn-off follows later; show what comes right after.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    timeline.Print("demo    done: the power-off was requested (and only recorded)");
    return 0;
}

int Interactive(CDemoTimeline& timeline, const std::string& control) {
    timeline.Print("demo    type simulator commands (\"help\" lists them), \"quit\" ends");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit" || line == "exit") {
            break;
        }
        if (!line.empty()) {
            Control(control, line);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CDemoTimeline::Options options;
    std::string control;
    bool interactive = false;
    bool scenario = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--control") {
            control = next();
        } else if (arg == "--power") {
            options.powerFile = next();
        } else if (arg == "--log") {
            options.resultLog = next();
        } else if (arg == "--netport") {
            options.netMessagePort = std::atoi(next().c_str());
        } else if (arg == "--follow" && i + 2 < argc) {
            std::string file = next();
            options.follow.emplace_back(file, next());
        } else if (arg == "--scenario") {
            scenario = true;
        } else if (arg == "--interactive") {
            interactive = true;
        } else {
            std::fprintf(stderr, "awdemo: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (control.empty() || scenario == interactive) {
        std::fprintf(stderr,
                     "usage: awdemo --control FILE --power FILE --log FILE [--netport N] "
                     "[--follow FILE LABEL]... (--scenario | --interactive)\n");
        return 2;
    }
    CDemoTimeline timeline(options);
    if (!timeline.Start(kMainChannelName)) {
        std::fprintf(stderr, "awdemo: the channel cannot be joined\n");
        return 1;
    }
    int result = scenario ? Scenario(timeline, control) : Interactive(timeline, control);
    timeline.Stop();
    return result;
}
