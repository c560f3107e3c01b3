// AwSevUI: the session agent. One runs per user session (its running
// marker); it shows the service's countdown, the warnings and the log on
// this desktop (src/awsevui/agentdlg.h), with its tray icon and windows
// (src/awsevui/agentviews.h).
#include <QApplication>
#include <clocale>
#include <string>

#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentstrings.h"
#include "awsevui/agentviews.h"
#include "ovapi/programoptions.h"
#include "ovapi/runmarker.h"
#include "ovapi/watch.h"
#include "ovgui/programicons.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kModule = "AwSevUI";

const char* const kUsage =
    "usage: AwSevUI\n"
    "The Ampwarden session agent: on this user's desktop it shows the monitoring\n"
    "service's shutdown countdown (and lets the user refuse it where that is\n"
    "allowed), its pop-up warnings, warning sounds and notifications, and the\n"
    "warning log, from its tray icon. It starts at logon (its autostart entry);\n"
    "one agent runs per user session, a second start ends at once. It takes its\n"
    "display from the environment (DISPLAY or WAYLAND_DISPLAY; QT_QPA_PLATFORM\n"
    "chooses another Qt platform).\n"
    "  --help, -h  print this help;  --version  print the version\n"
    "It takes no other argument.\n"
    "Exit status: 0 it ended (or another agent runs already); 1 its session\n"
    "marker could not be made; 2 a word it does not know.\n";

}  // namespace

int main(int argc, char** argv) {
    // Read before Qt, which needs a display: --help answers without one.
    if (std::optional<int> status = CProgramOptions("AwSevUI", kUsage).Parse(argc, argv)) {
        return *status;
    }
    // One agent per user session.
    const std::string markerName = CRunMarker::SessionName(kAgentMarker);
    CRunMarker marker;
    if (marker.Create(markerName.c_str()) == 0) {
        if (CRunMarker::Exists(markerName.c_str())) {
            WatchLine(kModule, kWatchProgress,
                      "an agent runs already in this session: this one ends");
            return 0;
        }
        WatchLine(kModule, kWatchError, "%s", AgentText(kStrAgentFileMapFailure));
        return 1;
    }

    // English.lng, the programs' texts spelled right, unless local.ini names
    // another language.
    SetLocalLang(ReadLocalLang("English").c_str(), 0);

    // Qt gets no word of the command line: every one was read above.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The agent lives in its tray and its hidden window: closing its last
    // window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("AwSevUI"));
    QApplication::setDesktopFileName(QStringLiteral("AwSevUI"));
    QApplication::setWindowIcon(ProductIcon());

    CAgentViews views;
    CAgentDlg agent(views);
    views.Attach(agent);
    agent.DoModal();
    return 0;
}
