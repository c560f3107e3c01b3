// flapping_bench: what a flapping mains line costs the monitoring service.
// Two real services run side by side, each on a simulator of its own with
// continuous polling (scantime 0), event recording, the pop-up channel and
// the sound channel switched off (so that each warning of it is a record of
// its own): one line steady (the baseline), one whose mains bit toggles
// every 100 ms. Their resident memory is sampled at the start (after a
// warm-up) and every few minutes to the end; at the end the event rows, the
// result log's size, the warnings recorded and the journal's lines (the
// service's standard error) are counted.
//
// Goal: over the run the flapping service's resident memory grows no more
// than the steady one's plus 1 MB (no growth with the number of events), the
// event table holds at most affairmax rows, and the result log and the
// journal take at most a few records and lines per minute for each event
// and channel.
//
// A warninterval of 0 (the third argument) lets every warning out, for the
// worst case of the lists and the log.
//
//   flapping_bench [minutes (60)] [toggle interval, ms (100)] [warninterval, s (default)]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/upssimfixture.h"
#include "ovdb/ovdb.h"
#include "servicerun.h"
#include "ups_idle/processstats.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCom = 9;
constexpr int kWarmUpSeconds = 60;
constexpr long kRecordBytes = 1066;

std::string Settings(const std::string& line, const std::string& warnInterval) {
    return "[PORTS]\nCOM" + std::to_string(kCom) + "=" + line +
           "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
           "\n[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=5\n"
           "[WARNING]\niswindow=1\nissound=0\nscantime=0\n" +
           (warnInterval.empty() ? std::string() : "warninterval=" + warnInterval + "\n") +
           "[RECORD]\nisaffair=1\n";
}

long EventRows(const std::string& dir) {
    COvDB db;
    if (db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir + "gridwarden.mdb").c_str()) ==
            0 ||
        db.Open("select count(*) as n from T_Event") == 0 || db.MoveFirst() == 0) {
        return -1;
    }
    return db.GetIntValue("n");
}

long JournalLines(const std::string& dir) {
    std::ifstream in(dir + "service.out");
    long lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

long LogRecords(const std::string& dir) {
    std::error_code error;
    const auto size = std::filesystem::file_size(dir + "Ampwarden.log", error);
    return error ? 0 : static_cast<long>(size) / kRecordBytes;
}

struct Run {
    const char* name;
    upssim::Simulator sim{{"--drain", "0"}};
    std::unique_ptr<benchrun::CService> service;
    long startRssKb = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    const int toggleMs = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::string warnInterval = argc > 3 ? argv[3] : "";
    if (minutes <= 0 || toggleMs <= 0) {
        std::fprintf(stderr,
                     "usage: flapping_bench [minutes (60)] [toggle interval, ms (100)] "
                     "[warninterval, s]\n");
        return 2;
    }
    Run steady{"steady"};
    Run flapping{"flapping"};
    for (Run* run : {&steady, &flapping}) {
        if (run->sim.Path().empty()) {
            std::fprintf(stderr, "upssim did not start\n");
            return 1;
        }
        run->service = std::make_unique<benchrun::CService>(
            std::string("flap_") + run->name, Settings(run->sim.Path(), warnInterval));
        if (!run->service->Start()) {
            std::fprintf(stderr, "AwService did not start\n");
            return 1;
        }
    }

    bool on = false;
    auto toggle = [&] {
        flapping.sim.Send(on ? "mains restore" : "mains fail");
        on = !on;
    };
    const auto warmUpEnd = Clock::now() + std::chrono::seconds(kWarmUpSeconds);
    while (Clock::now() < warmUpEnd) {
        toggle();
        std::this_thread::sleep_for(std::chrono::milliseconds(toggleMs));
    }
    for (Run* run : {&steady, &flapping}) {
        run->startRssKb = procstats::Take(run->service->Pid()).rssKb;
    }
    const long startRows = EventRows(flapping.service->Dir());
    const long startRecords = LogRecords(flapping.service->Dir());
    const long startLines = JournalLines(flapping.service->Dir());
    std::printf("after a %d s warm-up: steady %ld kB, flapping %ld kB resident\n", kWarmUpSeconds,
                steady.startRssKb, flapping.startRssKb);
    std::fflush(stdout);

    const auto start = Clock::now();
    const auto end = start + std::chrono::minutes(minutes);
    auto nextReport = start + std::chrono::minutes(5);
    long toggles = 0;
    while (Clock::now() < end) {
        toggle();
        ++toggles;
        std::this_thread::sleep_for(std::chrono::milliseconds(toggleMs));
        if (Clock::now() >= nextReport) {
            nextReport += std::chrono::minutes(5);
            const double at = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
            std::printf("%5.1f min: steady %ld kB, flapping %ld kB resident; %ld event rows\n", at,
                        procstats::Take(steady.service->Pid()).rssKb,
                        procstats::Take(flapping.service->Pid()).rssKb,
                        EventRows(flapping.service->Dir()));
            std::fflush(stdout);
        }
    }
    const double runMinutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    const long steadyEnd = procstats::Take(steady.service->Pid()).rssKb;
    const long flappingEnd = procstats::Take(flapping.service->Pid()).rssKb;
    const long steadyGrowth = steadyEnd - steady.startRssKb;
    const long flappingGrowth = flappingEnd - flapping.startRssKb;
    const long rows = EventRows(flapping.service->Dir());
    const long records = LogRecords(flapping.service->Dir()) - startRecords;
    const long lines = JournalLines(flapping.service->Dir()) - startLines;

    std::printf(
        "\nflapping_bench: %.1f min, the mains toggled every %d ms (%ld changes), "
        "warninterval %s\n",
        runMinutes, toggleMs, toggles,
        warnInterval.empty() ? "as by default" : warnInterval.c_str());
    std::printf("  resident memory  steady:   %ld kB -> %ld kB (%+ld kB)\n", steady.startRssKb,
                steadyEnd, steadyGrowth);
    std::printf("  resident memory  flapping: %ld kB -> %ld kB (%+ld kB, %+.1f kB/min)\n",
                flapping.startRssKb, flappingEnd, flappingGrowth,
                static_cast<double>(flappingGrowth) / runMinutes);
    std::printf("  event rows: %ld at the start, %ld at the end\n", startRows, rows);
    std::printf("  result log: %ld records in the run (%.1f a minute)\n", records,
                static_cast<double>(records) / runMinutes);
    std::printf("  journal: %ld lines in the run (%.1f a minute)\n", lines,
                static_cast<double>(lines) / runMinutes);
    const bool flat = flappingGrowth <= steadyGrowth + 1024;
    std::printf("goal: growth within the steady service's + 1 MB: %s\n", flat ? "met" : "NOT met");
    return flat ? 0 : 1;
}
