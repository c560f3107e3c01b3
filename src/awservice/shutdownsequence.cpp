// The shutdown sequence.
#include "awservice/shutdownsequence.h"

#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <string>

#include "awservice/monitorswait.h"
#include "awservice/servicestrings.h"
#include "awservice/upsserverleave.h"
#include "contracts/items.h"
#include "crisis/powerattempt.h"
#include "ovapi/journal.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/platforminfo.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovpower/powerflags.h"
#include "ovwnd/ovmsgwindow.h"

namespace {

const char* const kModule = "AwService.exe";
const char* const kLogFrom = "From";
// The power-off tool's mode: shut down, forcing every application to close.
constexpr int kPowerdownMode = 2;
// How often the system is asked to go down before the sequence gives up.
constexpr int kPowerAttempts = 3;
// Item 770 as an integer below 0: the UPS turn-off is cancelled.
constexpr int kUpsTurnOffCancel = -1;

}  // namespace

CShutdownSequence::CShutdownSequence(COvLMsg& member, std::function<int()> closeType)
    : m_member(member),
      m_closeType(std::move(closeType)),
      m_pump([] { COvMsgWindow::DispatchPending(1); }) {}

CShutdownSequence::~CShutdownSequence() = default;

void CShutdownSequence::SetPowerBackend(std::unique_ptr<COvPowerBackend> backend) {
    m_power = std::move(backend);
}

int CShutdownSequence::Run() {
    COvfDataGroup stored;
    m_member.GetData(stored);

    // The computers that this UPS feeds and that monitor it over the
    // network shut down from now on, while this one still runs its steps.
    int closeUps = stored.GetIndex(kItemIsCloseUps);
    int closeUpsTime = stored.GetIndex(kItemIsCloseUpsTime);
    const bool willTurnOff =
        closeUps >= 0 && stored.GetAt(closeUps).Get_int() == 1 && closeUpsTime >= 0;
    CMonitorsWait room(m_member, m_launcher);
    if (willTurnOff) {
        room.Announce(true);
    }

    int doProgram = stored.GetIndex(kItemDoProgram);
    if (doProgram >= 0) {
        std::string commandLine = stored.GetAt(doProgram).Get_string();
        if (!commandLine.empty()) {
            Tell(kShutdownStepUserProgram);
            JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                         "shutdown: running the user program %s", LoggedValue(commandLine).c_str());
            RunUserProgram(commandLine);
        }
    }

    int saveFile = stored.GetIndex(kItemIsSaveFile);
    if (saveFile >= 0 && stored.GetAt(saveFile).Get_int() == 1) {
        Tell(kShutdownStepCloseApplications);
        JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                     "shutdown: closing the applications, their documents saved");
        RunCloser();
    }

    bool upsTurnOff = false;
    if (willTurnOff) {
        Tell(kShutdownStepUpsTurnOff);
        room.Wait(m_timing.monitorsStepMs, m_pump);
        int delay = TurnOffDelay(stored.GetAt(closeUpsTime).Get_UINT());
        COvfDataGroup turnOff;
        turnOff.Add(delay, kItemCmdUpsTurnOff);
        m_member.SendMsg(turnOff, 0);
        WatchLine(kModule, kWatchProgress, "the UPS turns off in %d s", delay);
        JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                     "shutdown: told the UPS to turn off in %d s", delay);
        AppendLog(TranslatedServiceText(kStrShutdownUps));
        upsTurnOff = true;
    }

    m_launcher.Sleep(m_timing.pauseMs);
    AppendLog(TranslatedServiceText(kStrShuttingDown));

    // As a secondary of another computer's UPS: logged out first, or its
    // primary waits for this computer until its own time runs out.
    const bool secondary = CUpsServerLeave::Applies(stored);
    CUpsServerLeave server(m_member, m_launcher);
    if (secondary) {
        server.Leave(m_timing.monitorsStepMs, m_pump);
    }
    Tell(kShutdownStepPowerRequest);
    if (RequestPower() == 1) {
        return 1;
    }
    Tell(kShutdownStepRefused);
    if (secondary) {
        server.Return();
    }
    if (upsTurnOff) {
        // The system stays up: a UPS that cut its load now would take it
        // down unprepared, so it is told to stay on after all.
        COvfDataGroup cancel;
        cancel.Add(kUpsTurnOffCancel, kItemCmdUpsTurnOff);
        m_member.SendMsg(cancel, 0);
        room.Announce(false);
        WatchLine(kModule, kWatchError,
                  "the system was not shut down: the UPS turn-off is cancelled");
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "shutdown failed: the system was not shut down, so the UPS was told to stay "
                     "on");
    }
    return 0;
}

int CShutdownSequence::RequestPower() {
    const bool hibernate = m_closeType() != 0;
    for (int attempt = 1; attempt <= kPowerAttempts; ++attempt) {
        PowerAttempt report;
        report.attempt = attempt;
        report.action =
            hibernate && attempt == 1 ? PowerAction::kHibernate : PowerAction::kPowerOff;
        if (attempt > 1) {
            AppendLog(TranslatedServiceText(kStrShuttingDown));
        }
        // The first power-off goes through the power-off tool; later ones ask
        // the system directly, so that a tool that cannot run is no dead end.
        const bool throughTool = attempt == (hibernate ? 2 : 1);
        int accepted = report.action == PowerAction::kHibernate ? RequestHibernate()
                       : throughTool                            ? RequestPowerOff()
                                                                : RequestForcedPowerOff();
        report.accepted = accepted == 1;
        const bool last = attempt == kPowerAttempts;
        report.nextTrySeconds = report.accepted || last ? 0 : (m_timing.retryPauseMs + 999) / 1000;
        Report(report);
        if (report.accepted) {
            return 1;
        }
        if (!last) {
            m_launcher.Sleep(m_timing.retryPauseMs);
        }
    }
    return 0;
}

void CShutdownSequence::Report(const PowerAttempt& attempt) {
    const char* action = attempt.action == PowerAction::kHibernate ? "hibernation" : "power-off";
    if (attempt.accepted) {
        WatchLine(kModule, kWatchProgress, "%s request %d accepted", action, attempt.attempt);
        JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                     "shutdown: %s requested (try %d)", action, attempt.attempt);
    } else {
        if (attempt.nextTrySeconds > 0) {
            JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                         "shutdown: the system refused the %s (try %d): trying again in %d s",
                         action, attempt.attempt, attempt.nextTrySeconds);
        } else {
            JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                         "shutdown: the system refused the %s (try %d): no try is left, this "
                         "computer stays up",
                         action, attempt.attempt);
        }
        if (attempt.nextTrySeconds > 0) {
            WatchLine(kModule, kWatchError, "%s request %d refused: trying again in %d s", action,
                      attempt.attempt, attempt.nextTrySeconds);
        } else {
            WatchLine(kModule, kWatchError,
                      "%s request %d refused: no try is left, the system stays up", action,
                      attempt.attempt);
        }
        if (m_log.Append(CWarnResultLog::kSendFailed, kLogFrom,
                         TranslatedServiceText(kStrShutdownRefused), "") == 0) {
            WatchLine(kModule, kWatchWarning, "%s", TranslatedServiceText(kStrOpenLogError));
        }
    }
    COvfDataGroup notice;
    notice.Add(PowerAttemptItem(attempt));
    m_member.SendMsg(notice, 0);
}

int CShutdownSequence::TurnOffDelay(UINT closeUpsTime) const {
    // The UPS must not drop the load before the system is down: the delay
    // is at least this computer's shutdown time, counted from here, which is
    // before the power request and its retries.
    const SettingRow* row = FindSetting(SettingKey::kSystemShutdownTime);
    long long shutdownTime = row != nullptr ? ReadSetting(*row, SettingsFilePath()).number : 0;
    long long delay = std::max<long long>(closeUpsTime, shutdownTime);
    return static_cast<int>(std::min<long long>(delay, INT_MAX));
}

void CShutdownSequence::Tell(ShutdownStep step) {
    COvfDataGroup group;
    group.Add(static_cast<int>(step), kItemShutdownStep);
    m_member.SendMsg(group, 0);
}

void CShutdownSequence::RunUserProgram(const std::string& commandLine) {
    WatchLine(kModule, kWatchError | kWatchInternal, "************strProgram = %s*****",
              commandLine.c_str());
    pid_t pid = m_launcher.StartInUserSession(commandLine);
    if (pid < 0) {
        // The launcher said why; the admin must also see that the shutdown
        // went on without the program.
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "shutdown: the user program %s was not started; the shutdown goes on",
                     LoggedValue(commandLine).c_str());
        return;
    }
    const SettingRow* row = FindSetting(SettingKey::kProOverTime);
    int overTime = row != nullptr ? ReadSetting(*row, SettingsFilePath()).number : 0;
    int counted = 0;
    bool ended = m_launcher.WaitForExit(pid, m_timing.programStepMs);
    while (!ended) {
        if (overTime > 0 && ++counted > overTime) {
            break;
        }
        ended = m_launcher.WaitForExit(pid, m_timing.programStepMs);
    }
}

void CShutdownSequence::RunCloser() {
    // The closer for systems outside the NT family has its own name.
    const char* name = PlatformInfo::Current().IsNtFamily() ? "closent" : "close95";
    long long start = m_launcher.NowMilliseconds();
    // It closes the user's applications, so it needs the user's display;
    // it keeps the service's identity to write its report beside itself.
    pid_t pid = m_launcher.StartAsServiceInSession({ProgramFile(name), "AwService"});
    if (pid < 0) {
        return;
    }
    bool ended = m_launcher.WaitForExit(pid, m_timing.closerFirstMs);
    while (!ended && m_launcher.NowMilliseconds() - start < m_timing.closerLimitMs) {
        if (m_pump) {
            m_pump();
        }
        ended = m_launcher.WaitForExit(pid, m_timing.closerStepMs, m_pump);
    }
    if (!ended) {
        WatchLine(kModule, kWatchWarning, "%s still runs after %d ms; going on", name,
                  m_timing.closerLimitMs);
    }
}

void CShutdownSequence::AppendLog(const char* text) {
    if (m_log.Append(CWarnResultLog::kSent, kLogFrom, text, "") == 0) {
        // The service has no display: its message boxes are watch-log lines.
        WatchLine(kModule, kWatchWarning, "%s", TranslatedServiceText(kStrOpenLogError));
    }
}

int CShutdownSequence::RequestPowerOff() {
    pid_t pid =
        m_launcher.StartAsService({ProgramFile("Powerdown"), std::to_string(kPowerdownMode)});
    if (pid < 0) {
        return 0;
    }
    // Powerdown ends at once when the request is refused; a power-off that
    // is under way may outlast the wait, which then counts as made.
    int status = 0;
    if (m_launcher.WaitForExit(pid, m_timing.powerdownLimitMs, {}, &status) &&
        !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        WatchLine(kModule, kWatchError,
                  "Powerdown 2 failed (wait status %d): the system is not powered off", status);
        return 0;
    }
    return 1;
}

int CShutdownSequence::RequestHibernate() {
    PowerRequest request;
    request.action = PowerAction::kHibernate;
    request.flags = kExitForce;
    return Backend().Request(request);
}

int CShutdownSequence::RequestForcedPowerOff() {
    PlatformInfo platform = PlatformInfo::Current();
    PowerRequest request;
    request.action = PowerAction::kPowerOff;
    request.mode = kPowerdownMode;
    request.flags =
        PowerExitFlags(PowerFamilyOf(platform.platformId, platform.majorVersion), kPowerdownMode);
    return Backend().Request(request);
}

COvPowerBackend& CShutdownSequence::Backend() {
    if (!m_power) {
        m_power = COvPowerBackend::Create();
    }
    return *m_power;
}
