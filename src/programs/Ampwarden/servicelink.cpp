// The console's link to the service.
#include "servicelink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <cstdlib>

#include "consolemsg.h"
#include "consolestrings.h"
#include "contracts/channels.h"
#include "gwconfig/channelaccess.h"
#include "gwconfig/configmessage.h"
#include "ovapi/processlauncher.h"
#include "ovapi/processpath.h"
#include "ovapi/runmarker.h"
#include "ovapi/watch.h"
#include "ovshell/ovsyssrv.h"
#include "ovwnd/ovmsgwindow.h"

namespace {

constexpr const char* kModule = "Ampwarden.exe";
constexpr int kPollMs = 50;

// Every box the console shows is logged too, so that its text is on record
// when nobody sat at the desktop.
void LogMessage(const std::string& text) {
    WatchLine(kModule, kWatchWarning, "%s", text.c_str());
}

}  // namespace

ServiceLinkHooks ConsoleServiceLinkHooks() {
    ServiceLinkHooks hooks;
    hooks.ask = [](const std::string& question) {
        LogMessage(question);
        return ShowConfigMessage(nullptr, QString::fromStdString(question),
                                 ConfigMessageKind::kQuestion) == QMessageBox::Ok;
    };
    hooks.error = [](const std::string& text, const std::string& caption) {
        LogMessage(text);
        ShowConfigMessage(nullptr, QString::fromStdString(text), ConfigMessageKind::kError,
                          QString::fromStdString(caption));
    };
    hooks.startService = [] {
        COvSysSrv service(kServiceName);
        service.SetProgramPath(ProgramFile(kServiceName));
        // With markers of its own (a private program directory, the demo),
        // this console could never see the machine's service hold its
        // marker: start this directory's service directly.
        if (const char* dir = std::getenv("AMPWARDEN_RUNTIME_DIR"); dir != nullptr && *dir != 0) {
            service.SetSystemdRunning(false);
        }
        service.SetOutput(stderr);
        service.StartSysService();
    };
    hooks.serviceRuns = [] { return CRunMarker::Exists(kServiceMarker); };
    hooks.wait = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            COvMsgWindow::DispatchPending(std::min<int>(kPollMs, ms - timer.elapsed()));
        }
    };
    hooks.agentRuns = [] {
        return CRunMarker::Exists(CRunMarker::SessionName(kAgentMarker).c_str());
    };
    hooks.startAgent = [] {
        CProcessLauncher launcher;
        if (launcher.StartAsService({ProgramFile(kAgentProgram)}) < 0) {
            WatchLine(kModule, kWatchWarning, "the session agent %s could not be started",
                      kAgentProgram);
        }
    };
    hooks.accessProblem = [] { return ChannelAccessProblem(kMainChannelName); };
    return hooks;
}

bool LinkToService(CConsoleMsg& member, const std::string& channel, const ServiceLinkHooks& hooks) {
    // A user outside the service's group gets the one message that says so,
    // rather than a channel of its own that the service never joins.
    if (std::string problem = hooks.accessProblem(); !problem.empty()) {
        hooks.error(problem, TranslatedConsoleText(kStrErrorCaption));
        return false;
    }
    if (member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        hooks.error(ConsoleText(kStrEngineFailed), "");
        return false;
    }
    // The service's marker, not values on the channel, tells that it runs:
    // a session agent keeps the channel, and its last values, alive after
    // the service is gone.
    if (!hooks.serviceRuns()) {
        member.SetEnabled(false);
        if (!hooks.ask(TranslatedConsoleText(kStrStartService))) {
            return false;
        }
        hooks.startService();
        // Polled, so that a quick start goes on at once.
        int waited = 0;
        while (!hooks.serviceRuns() && waited < kServiceStartMs) {
            hooks.wait(kPollMs);
            waited += kPollMs;
        }
        if (!hooks.serviceRuns()) {
            hooks.error(TranslatedConsoleText(kStrServiceStartFailed),
                        TranslatedConsoleText(kStrErrorCaption));
            return false;
        }
        member.SetEnabled(true);
    }
    if (!hooks.agentRuns()) {
        hooks.startAgent();
    }
    return true;
}
