// SendMsg: the voice announcer. The warning engine starts it; it places the
// telephone calls of the voice channel until the engine sends item 773 or
// the program is told to end (SIGTERM, SIGINT).
#include <signal.h>

#include <clocale>

#include "ovapi/programoptions.h"
#include "ovapi/watch.h"
#include "voiceannouncer.h"

namespace {

const char* const kUsage =
    "usage: SendMsg [--channel NAME]\n"
    "The Ampwarden voice announcer: it places the telephone calls of the voice\n"
    "warning channel, one after the other, through the voice modem (AT+FCLASS=8)\n"
    "and plays the warning's voice file. The warning engine starts it and ends it;\n"
    "SIGTERM, SIGINT and SIGHUP end it too. One announcer runs per channel.\n"
    "  --channel NAME  the channel to join (default \"Global\\VoiceWarn\")\n"
    "  --help, -h      print this help\n"
    "  --version       print the version\n"
    "Exit status: 0 it ended when told, or another announcer runs already; 1 it\n"
    "could not start; 2 a word it does not know.\n";

}  // namespace

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    AnnouncerOptions options;
    CProgramOptions words("SendMsg", kUsage);
    words.Text("--channel", &options.channel);
    if (std::optional<int> status = words.Parse(argc, argv)) {
        return *status;
    }
    // The signals that end the program are taken by waiting, not by a
    // handler, so that every thread started later keeps them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    CVoiceAnnouncer announcer(options);
    switch (announcer.Start()) {
        case CVoiceAnnouncer::kAlreadyRunning:
            return 0;
        case CVoiceAnnouncer::kFailed:
            return 1;
        default:
            break;
    }
    const timespec slice{0, 200 * 1000 * 1000};
    while (!announcer.QuitRequested()) {
        if (sigtimedwait(&ending, nullptr, &slice) > 0) {
            break;
        }
    }
    WatchLine("SendMsg.exe", kWatchProgress, "voice announcer ends");
    return 0;
}
