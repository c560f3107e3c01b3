// Ampwarden: the console. One runs per user session (a second start brings
// the first one's window forward and ends); it links to the monitoring
// service, starting it when asked, and shows the UPS's state on its panel
// (consoledlg.h), from which the configuration dialogs open.
#include <QApplication>
#include <clocale>

#include "consoledlg.h"
#include "consolestrings.h"
#include "ovapi/programoptions.h"
#include "ovapi/watch.h"
#include "ovtranslate/translate.h"
#include "singleinstance.h"

namespace {

const char* const kUsage =
    "usage: Ampwarden\n"
    "The Ampwarden console: it shows the UPS's state and the link in use, starts\n"
    "the monitoring service when it is not running (after asking), starts the\n"
    "session agent, and opens the configuration dialogs and the event log. One\n"
    "console runs per user session: a second start brings the first one's window\n"
    "forward. It takes its display from the environment (DISPLAY or\n"
    "WAYLAND_DISPLAY; QT_QPA_PLATFORM chooses another Qt platform).\n"
    "  --help, -h  print this help;  --version  print the version\n"
    "It takes no other argument.\n"
    "Exit status: 0 closed (or another console was brought forward); 1 it could\n"
    "not start (no session marker, no link to the service); 2 a word it does not\n"
    "know.\n";

}  // namespace

int main(int argc, char** argv) {
    // Read before Qt, which needs a display: --help answers without one.
    if (std::optional<int> status = CProgramOptions("Ampwarden", kUsage).Parse(argc, argv)) {
        return *status;
    }
    // Qt gets no word of the command line: every one was read above.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Numbers in settings, SQL and items are written with '.'.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Ampwarden"));
    QApplication::setDesktopFileName(QStringLiteral("Ampwarden"));

    CSingleInstance single;
    switch (single.Take()) {
        case CSingleInstance::Claim::kFirst:
            break;
        case CSingleInstance::Claim::kOtherRuns:
            CSingleInstance::RaiseOther();
            return 0;
        case CSingleInstance::Claim::kFailed:
            WatchLine("Ampwarden.exe", kWatchDetail, "%s", ConsoleText(kStrFileMapFailure));
            return 1;
    }

    SetLocalLang(ReadLocalLang("English").c_str(), 0);

    CConsoleDlg console;
    single.Listen([&console] { console.Raise(); });
    if (!console.Initialise()) {
        return kExitFailure;
    }
    console.show();
    console.exec();
    return 0;
}
