// SendMsg: the voice announcer. The warning engine starts it; it places the
// telephone calls of the voice channel until the engine sends item 773 or
// the program is told to end (SIGTERM, SIGINT).
//
//   SendMsg [--channel NAME]   (default: the voice channel "Global\\VoiceWarn")
#include <signal.h>

#include <clocale>
#include <cstring>

#include "ovapi/watch.h"
#include "voiceannouncer.h"

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    AnnouncerOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
            options.channel = argv[++i];
        }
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
    InitWatch("SendMsg.exe", kWatchProgress);
    Watch("voice announcer ends");
    return 0;
}
