// closent: the application closer that the shutdown sequence starts (with
// the caller's name, "AwService", as its argument) before the computer goes
// down. It closes the applications of the user's X11 desktop, has their
// unsaved documents saved into the user's document folder, and writes
// "CLOSEAPP.ini" beside itself. Exit status 0 when the run finished (also
// when there was no display to close anything on), 1 when another run was
// under way; a word it does not know is refused (status 2) before any
// window is touched.
#include <clocale>
#include <string>

#include "ovapi/programoptions.h"
#include "ovapi/watch.h"
#include "ovclose/ovcloser.h"

namespace {

// The only caller the closer knows; it is logged, nothing else.
const char* const kCaller = "AwService";

const char* const kUsage =
    "usage: closent [AwService]\n"
    "Closes the applications of this X11 desktop before the computer goes down:\n"
    "each window is asked to close, its questions are answered with their default\n"
    "button, and documents it offers to save are saved into the user's document\n"
    "folder. What it closed and saved goes into \"CLOSEAPP.ini\" in the program\n"
    "directory, which appinfo shows the user afterwards. Without X11 it closes\n"
    "nothing and reports that it finished.\n"
    "The Ampwarden monitoring service runs it during a shutdown sequence, with its\n"
    "own name as the only argument.\n"
    "  --help, -h  print this help;  --version  print the version\n"
    "Exit status: 0 the run finished; 1 another run was under way; 2 a word it\n"
    "does not know (then no window is touched).\n";

}  // namespace

int main(int argc, char** argv) {
    CProgramOptions options("closent", kUsage);
    std::string caller = "-";
    options.Operands(1, [&caller](const std::string& word) {
        caller = word;
        return word == kCaller;
    });
    if (std::optional<int> status = options.Parse(argc, argv)) {
        return *status;
    }
    // Titles in the locale's compound text are converted through it.
    std::setlocale(LC_ALL, "");
    WatchLine("closent", kWatchProgress, "started by %s\n", caller.c_str());
    COvCloser closer;
    return closer.Run() == 1 ? kExitOk : kExitFailure;
}
