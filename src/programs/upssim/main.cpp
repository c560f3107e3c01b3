// upssim: a simulated Megatec UPS on a pseudo-terminal. It prints the
// terminal's path as the first line of its standard output, answers the
// Megatec protocol there, and takes state changes (see upssimmodel.h) one per
// line from its standard input and, with --control FILE, from lines appended
// to that file. What happens is printed to standard output, one line each;
// an unknown state change is answered with the list of them.
//
// --time-scale runs the model X times faster than real time (tests);
// --baud holds each reply back for as long as its bytes take on a serial line
// of that speed (10 bits a byte), as a real UPS's line would (default: none).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovapi/numbertext.h"
#include "ovapi/programoptions.h"
#include "upssimmodel.h"

namespace {

void Print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

const char* const kOptions[] = {
    "--type online|line-interactive|standby  the kind of UPS (line-interactive)",
    "--baud N                                pace each reply as a serial line of N baud",
    "--control FILE                          also take state changes appended to FILE",
    "--time-scale X                          run the model X times faster than real time",
    "--drain PERCENT                         battery drain on battery, percent a second",
    "--help, -h                              print this help and end",
    "--version                               print the version and end",
};

std::string Usage() {
    std::string text =
        "usage: upssim [options]\n"
        "A simulated Megatec UPS for Ampwarden's tests and demo: it prints the path of\n"
        "its pseudo-terminal as the first line, answers the Megatec protocol there, and\n"
        "takes state changes one a line. \"quit\" ends it.\n"
        "options:\n";
    for (const char* line : kOptions) {
        text += std::string("  ") + line + "\n";
    }
    text += "state changes, one a line on standard input (or in the control file):\n";
    for (const std::string& line : CUpsSimModel::ControlHelp()) {
        text += "  " + line + "\n";
    }
    text +=
        "Exit status: 0 after \"quit\"; 1 no pseudo-terminal could be made; 2 a word\n"
        "it does not know.\n";
    return text;
}

// A number option's value: the whole word is a finite number.
bool TakeNumber(const CProgramOptions::Values& values, double* number) {
    const char* end = nullptr;
    const double value = CTextToDouble(values[0].c_str(), &end);
    if (end == values[0].c_str() || *end != '\0' || !std::isfinite(value)) {
        return false;
    }
    *number = value;
    return true;
}

struct Options {
    std::string controlFile;
    double scale = 1.0;
    double drain = -1;
    double baud = 0;
    UpsSimKind kind = UpsSimKind::kLineInteractive;
};

// The options into *o; a status to end with when the command line is
// refused (or was --help, --version).
std::optional<int> ParseArgs(int argc, char** argv, Options* o) {
    CProgramOptions options("upssim", Usage());
    options.Option("--type", 1,
                   [o](const auto& values) { return ParseUpsSimKind(values[0].c_str(), o->kind); });
    options.Text("--control", &o->controlFile);
    options.Option("--time-scale", 1, [o](const auto& values) {
        return TakeNumber(values, &o->scale) && o->scale > 0;
    });
    options.Option("--baud", 1, [o](const auto& values) {
        return TakeNumber(values, &o->baud) && o->baud >= 0;
    });
    options.Option("--drain", 1, [o](const auto& values) {
        return TakeNumber(values, &o->drain) && o->drain >= 0;
    });
    return options.Parse(argc, argv);
}

// Answers the terminal and takes state changes until "quit".
void Serve(CUpsSimModel& model, int master, int controlFd, const Options& options) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::string stdinPending;
    std::string controlPending;
    bool stdinOpen = true;
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{master, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        poll(fds, 2, 20);
        char buffer[512];
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            for (const std::string& reply :
                 model.Receive(buffer, n > 0 ? static_cast<std::size_t>(n) : 0)) {
                if (options.baud > 0) {
                    usleep(static_cast<useconds_t>(reply.size() * 10 * 1e6 / options.baud));
                }
                WriteAll(master, reply);
            }
        }
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            const ssize_t n = read(0, buffer, sizeof buffer);
            stdinOpen = n > 0;
            if (stdinOpen) {
                stdinPending.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ssize_t n;
        while (controlFd >= 0 && (n = read(controlFd, buffer, sizeof buffer)) > 0) {
            controlPending.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::string* pending : {&stdinPending, &controlPending}) {
            for (const std::string& line : TakeLines(*pending)) {
                if (line == "quit") {
                    quit = true;
                    continue;
                }
                for (const std::string& said : model.ControlLine(line)) {
                    Print(said);
                }
            }
        }
        const auto now = Clock::now();
        model.Advance(std::chrono::duration<double>(now - last).count() * options.scale);
        last = now;
        for (const std::string& event : model.TakeEvents()) {
            Print("event: " + event);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    Options options;
    if (std::optional<int> status = ParseArgs(argc, argv, &options)) {
        return *status;
    }
    // A simulator left behind by a test that died would hold its terminal
    // for ever: end with the program that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("upssim: openpty");
        return 1;
    }
    struct termios raw {};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    // The slave stays open here as well, so that the terminal survives the
    // far end closing and opening it again.
    Print(name);

    CUpsSimModel model(options.kind);
    if (options.drain >= 0) {
        std::string ignored;
        model.Control("drain " + CFormatString("%.17g", options.drain), ignored);
    }
    int controlFd = -1;
    if (!options.controlFile.empty()) {
        controlFd = open(options.controlFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (controlFd < 0) {
            std::perror("upssim: control file");
        }
    }
    Serve(model, master, controlFd, options);
    close(slave);
    close(master);
    return 0;
}
