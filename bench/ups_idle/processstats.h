// What a running process costs, read from /proc: CPU time to the
// nanosecond (the scheduler's per-thread run time, summed), the clock-tick
// count of the same as a cross-check, wake-ups (context switches) per
// thread, resident and proportional memory.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace procstats {

struct Thread {
    std::string name;
    std::uint64_t runNs = 0;
    std::uint64_t switches = 0;  // voluntary and involuntary
};

struct Sample {
    std::uint64_t runNs = 0;  // every live thread
    double tickMs = 0;        // utime + stime, threads that ended included
    std::map<pid_t, Thread> threads;
    long rssKb = 0;
    long pssKb = 0;
    bool ok = false;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after "key:" in a /proc status-like file, or -1.
inline long Field(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\n" + key + ":");
    const std::size_t start =
        at == std::string::npos ? (text.rfind(key + ":", 0) == 0 ? 0 : at) : at + 1;
    if (start == std::string::npos) {
        return -1;
    }
    return std::atol(text.c_str() + start + key.size() + 1);
}

inline Sample Take(pid_t pid) {
    Sample s;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = ReadAll(base + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return s;
    }
    // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    s.tickMs =
        static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (DIR* dir = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const std::string task = base + "/task/" + entry->d_name;
            Thread t;
            t.name = ReadAll(task + "/comm");
            while (!t.name.empty() && t.name.back() == '\n') {
                t.name.pop_back();
            }
            std::istringstream(ReadAll(task + "/schedstat")) >> t.runNs;
            const std::string status = ReadAll(task + "/status");
            t.switches = static_cast<std::uint64_t>(Field(status, "voluntary_ctxt_switches") +
                                                    Field(status, "nonvoluntary_ctxt_switches"));
            s.runNs += t.runNs;
            s.threads[static_cast<pid_t>(std::atol(entry->d_name))] = t;
        }
        closedir(dir);
    }
    s.rssKb = Field(ReadAll(base + "/status"), "VmRSS");
    s.pssKb = Field(ReadAll(base + "/smaps_rollup"), "Pss");
    s.ok = true;
    return s;
}

// The cost of one process between two samples.
struct Cost {
    double cpuMs = 0;
    double tickMs = 0;
    double wakesPerSecond = 0;
    long rssKb = 0;
    long pssKb = 0;
    // "tid wakes/s CPU ms, ..." for the threads that woke (their names are
    // the program's).
    std::string perThread;
};

inline Cost Between(const Sample& a, const Sample& b, double seconds) {
    Cost c;
    c.cpuMs = static_cast<double>(b.runNs - a.runNs) / 1e6;
    c.tickMs = b.tickMs - a.tickMs;
    std::uint64_t wakes = 0;
    for (const auto& [tid, t] : b.threads) {
        const auto before = a.threads.find(tid);
        const std::uint64_t w =
            t.switches - (before != a.threads.end() ? before->second.switches : 0);
        wakes += w;
        if (w > 0) {
            const std::uint64_t run =
                t.runNs - (before != a.threads.end() ? before->second.runNs : 0);
            char part[128];
            std::snprintf(part, sizeof part, "%s%d %.1f/s %.1f ms", c.perThread.empty() ? "" : ", ",
                          static_cast<int>(tid), static_cast<double>(w) / seconds,
                          static_cast<double>(run) / 1e6);
            c.perThread += part;
        }
    }
    c.wakesPerSecond = static_cast<double>(wakes) / seconds;
    c.rssKb = b.rssKb;
    c.pssKb = b.pssKb;
    return c;
}

}  // namespace procstats
