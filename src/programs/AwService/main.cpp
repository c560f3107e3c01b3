// AwService: the monitoring service. The service shell takes the command
// words (install, remove, start, stop, status, check, help) and the systemd
// notifications;
// one instance runs at a time (its running marker); the hidden service
// window is the program's main loop (src/awservice/servicedlg.h).
#include <malloc.h>

#include <QCoreApplication>
#include <clocale>

#include "awservice/configcheck.h"
#include "awservice/servicecontrol.h"
#include "awservice/servicedlg.h"
#include "awservice/servicereload.h"
#include "awservice/servicestatus.h"
#include "gwpublish/gwpublish.h"
#include "ovapi/runmarker.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovshell/ovsyssrv.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kModule = "AwService.exe";
// What a quit waiting for the shutdown sequence may still take.
constexpr int kSequenceStopMs = 120000;

}  // namespace

int main(int argc, char** argv) {
    // A dozen threads that allocate little: glibc would give each its own
    // arena, each holding pages of its own for the service's whole life.
    mallopt(M_ARENA_MAX, 2);
    COvSysSrv shell(kServiceName);
    shell.SetDirectControl(ServiceRuns, [] { return AskServiceToQuit() == 1; });
    shell.SetDescription(
        "The Ampwarden monitoring service: it watches the UPS, warns, and shuts this\n"
        "computer down in time.");
    shell.AddCommand(
        {"status"}, "status:  show whether the service runs, its link and the UPS's state",
        [&shell] { return PrintServiceStatus(shell.ProgramRuns(), shell.SystemdView()); });
    shell.AddCommand({"check", "--check"},
                     "check:   check the settings file and the database as the service reads "
                     "them;\n         exit 0 only when there is no problem",
                     [] { return RunConfigurationCheck(stdout, SettingsFilePath()); });
    shell.AddCommand({"reload"},
                     "reload:  check the settings file, then have the running service read it\n"
                     "         and its warning rows and planned tasks again",
                     [] { return RequestServiceReload(stdout, SettingsFilePath()); });
    if (shell.InitInstance(argc, argv) == 0) {
        return shell.ExitStatus();
    }

    CRunMarker marker;
    if (marker.Create(kServiceMarker) == 0) {
        if (CRunMarker::Exists(kServiceMarker)) {
            WatchLine(kModule, kWatchError, "AwService runs already: this one ends");
            return 0;
        }
        WatchLine(kModule, kWatchDetail, "create FileMap failure!");
        return 1;
    }

    SetLocalLang(ReadLocalLang("English").c_str(), 0);

    QCoreApplication app(argc, argv);
    // Qt takes the locale from the environment; numbers in SQL and in the
    // history rows need '.' whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");

    CServiceDlg::Options options;
    // MQTT and /metrics, each while its section names a broker or an address.
    options.createPublish = []() -> CServiceDlg::Part {
        auto publish = std::make_shared<CGwPublish>();
        publish->Initialize();
        return publish;
    };
    CServiceDlg window(options);
    bool ready = false;
    window.SetHealthHook([&](const ServiceHealth& health) {
        if (health.monitoring && !ready) {
            ready = true;
            shell.ReportRunning(health.status);
        } else {
            shell.ReportStatus(health.status);
        }
    });
    window.SetQuitHook([&] { shell.ReportStopping(); });
    window.SetQuitDeferredHook([&] { shell.ExtendStopTimeout(kSequenceStopMs); });
    window.SetWatchdog(
        shell.WatchdogIntervalMs(), [&] { shell.NotifyWatchdog(); },
        [&](bool on) { shell.SetWatchdogKeepAlive(on); });
    shell.SetStopHandler([&] { window.PostQuit(); });
    shell.SetReloadHandler([&] { window.PostReload(); });
    window.DoModal();
    // Nothing may reach the window after it is gone.
    shell.SetStopHandler([] {});
    shell.SetReloadHandler({});
    return 0;
}
