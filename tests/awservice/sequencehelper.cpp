// Stand-in for the programs of the shutdown sequence. Run under the name
// "closent" it is the application closer: it notes its argument in
// "steps.txt" beside itself, writes its identity and environment to
// "closent-env.txt" there, takes 3 s, and notes its end. Otherwise the
// first argument is the role:
//   doprogram STEPS REPORT ARGS...  notes "doprogram" in STEPS and writes its
//                                   arguments, identity and environment to
//                                   REPORT, one per line
//   sleeper STEPS                   notes "sleeper" in STEPS and sleeps 30 s
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

void ReportIdentity(std::ofstream& report) {
    report << "uid:" << getuid() << "\ngid:" << getgid() << "\n";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        report << "env:" << *entry << "\n";
    }
}

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void Note(const std::string& steps, const std::string& line) {
    std::ofstream out(steps, std::ios::app);
    out << line << " " << getpid() << " " << MonotonicMs() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::string dir = self.substr(0, self.rfind('/') + 1);
    if (self.size() >= 7 && self.compare(self.size() - 7, 7, "closent") == 0) {
        {
            std::ofstream report(dir + "closent-env.txt.part");
            ReportIdentity(report);
        }
        // Complete or absent, for a reader that polls for it.
        std::rename((dir + "closent-env.txt.part").c_str(), (dir + "closent-env.txt").c_str());
        Note(dir + "steps.txt", std::string("closent-start ") + (argc > 1 ? argv[1] : "-"));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        Note(dir + "steps.txt", "closent-end");
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "doprogram") == 0) {
        std::ofstream report(argv[3]);
        for (int i = 4; i < argc; ++i) {
            report << "arg:" << argv[i] << "\n";
        }
        ReportIdentity(report);
        report.close();
        Note(argv[2], "doprogram");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "sleeper") == 0) {
        Note(argv[2], "sleeper");
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    return 2;
}
