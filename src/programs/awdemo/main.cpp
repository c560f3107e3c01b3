// awdemo: the timeline of scripts/demo, and its scenario. It follows the
// channel, the event table, the result log, the files named with --follow
// and the recording backend's file, and prints what happens.
//
//   awdemo --control FILE --power FILE --log FILE [--netport N] [--pace N]
//          [--follow FILE LABEL]... (--scenario | --interactive)
//
// --scenario writes the state changes of the scripted demo into the
// simulator's control file at the right moments: a mains failure, the mains
// back before the countdown ends (it is cancelled), a failure again, and a
// countdown that runs out into the shutdown sequence; it ends once the
// power-off was recorded; --pace N makes its own pauses N times shorter
// (the service's countdown keeps its length). --interactive passes each line typed to the
// simulator until "quit" or the end of input.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "contracts/channels.h"
#include "contracts/events.h"
#include "demotimeline.h"
#include "ovapi/programoptions.h"

namespace {

const char* const kUsage =
    "usage: awdemo --control FILE --power FILE --log FILE [--netport N] [--pace N]\n"
    "              [--follow FILE LABEL]... (--scenario | --interactive)\n"
    "The timeline of Ampwarden's demo (scripts/demo): it follows the channel, the\n"
    "event table, the warning result log, the power backend's record and the\n"
    "files named with --follow, and prints what happens.\n"
    "  --control FILE       the UPS simulator's control file (upssim --control)\n"
    "  --power FILE         the recording power backend's file\n"
    "  --log FILE           the warning result log\n"
    "  --netport N          also show the network messages sent to port N\n"
    "  --follow FILE LABEL  print the lines added to FILE, after LABEL\n"
    "  --scenario           play the scripted demo: a mains failure cancelled by\n"
    "                       the mains' return, then one that runs out into the\n"
    "                       shutdown sequence; it ends once the power-off was recorded\n"
    "  --pace N             make the scenario's own pauses N (1 to 100) times shorter;\n"
    "                       the service's countdown keeps its length\n"
    "  --interactive        pass each line typed to the simulator until \"quit\"\n"
    "  --help, -h           print this help;  --version  print the version\n"
    "Exit status: 0 the demo ran; 1 it failed (see its lines); 2 a word it does not\n"
    "know.\n";

// A port option's value: the whole word is a number of 1 to 65535.
bool TakePort(const std::string& word, int* port) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || value < 1 || value > 65535) {
        return false;
    }
    *port = static_cast<int>(value);
    return true;
}

// The scenario's pauses let a person follow what happens; --pace shortens
// them for a test that plays it.
int g_pace = 1;

void Pause(int seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 / g_pace));
}

// A pace option's value: a whole number of 1 to 100.
bool TakePace(const std::string& word, int* pace) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || value < 1 || value > 100) {
        return false;
    }
    *pace = static_cast<int>(value);
    return true;
}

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
    Pause(3);
    timeline.Print("demo    >>> the mains fail");
    Control(control, "mains fail");
    if (!timeline.WaitFor([](const S& s) { return s.countdowns >= 1; }, 30000)) {
        timeline.Print("demo    no countdown started");
        return 1;
    }
    Pause(12);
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
    Pause(8);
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
    Pause(4);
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
    CProgramOptions words("awdemo", kUsage);
    words.Text("--control", &control)
        .Text("--power", &options.powerFile)
        .Text("--log", &options.resultLog)
        .Flag("--scenario", &scenario)
        .Flag("--interactive", &interactive);
    words.Option("--netport", 1, [&options](const CProgramOptions::Values& values) {
        return TakePort(values[0], &options.netMessagePort);
    });
    words.Option("--pace", 1, [](const CProgramOptions::Values& values) {
        return TakePace(values[0], &g_pace);
    });
    words.Option("--follow", 2, [&options](const CProgramOptions::Values& values) {
        options.follow.emplace_back(values[0], values[1]);
        return true;
    });
    if (std::optional<int> status = words.Parse(argc, argv)) {
        return *status;
    }
    if (control.empty() || options.powerFile.empty() || options.resultLog.empty()) {
        return words.Refuse("--control, --power and --log are needed");
    }
    if (scenario == interactive) {
        return words.Refuse("one of --scenario and --interactive is needed");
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
