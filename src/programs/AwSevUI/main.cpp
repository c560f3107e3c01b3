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
#include "ovapi/runmarker.h"
#include "ovapi/watch.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kModule = "AwSevUI";

}  // namespace

int main(int argc, char** argv) {
    // One agent per user session.
    const std::string markerName = CRunMarker::SessionName(kAgentMarker);
    CRunMarker marker;
    if (marker.Create(markerName.c_str()) == 0) {
        if (CRunMarker::Exists(markerName.c_str())) {
            InitWatch(kModule, kWatchProgress);
            Watch("an agent runs already in this session: this one ends");
            return 0;
        }
        InitWatch(kModule, kWatchError);
        Watch("%s", AgentText(kStrAgentFileMapFailure));
        return 1;
    }

    SetLocalLang(ReadLocalLang("default").c_str(), 0);

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The agent lives in its tray and its hidden window: closing its last
    // window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("AwSevUI"));
    QApplication::setDesktopFileName(QStringLiteral("AwSevUI"));

    CAgentViews views;
    CAgentDlg agent(views);
    views.Attach(agent);
    agent.DoModal();
    return 0;
}
