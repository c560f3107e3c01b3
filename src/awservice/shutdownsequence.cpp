// The shutdown sequence.
#include "awservice/shutdownsequence.h"

#include <sys/wait.h>

#include "awservice/servicestrings.h"
#include "contracts/items.h"
#include "ovapi/platforminfo.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovpower/powerflags.h"
#include "ovwnd/ovmsgwindow.h"

namespace {

const char* const kModule = "AwService.exe";
const char* const kLogFrom = "From";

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

    int doProgram = stored.GetIndex(kItemDoProgram);
    if (doProgram >= 0) {
        std::string commandLine = stored.GetAt(doProgram).Get_string();
        if (!commandLine.empty()) {
            RunUserProgram(commandLine);
        }
    }

    int saveFile = stored.GetIndex(kItemIsSaveFile);
    if (saveFile >= 0 && stored.GetAt(saveFile).Get_int() == 1) {
        RunCloser();
    }

    int closeUps = stored.GetIndex(kItemIsCloseUps);
    int closeUpsTime = stored.GetIndex(kItemIsCloseUpsTime);
    if (closeUps >= 0 && stored.GetAt(closeUps).Get_int() == 1 && closeUpsTime >= 0) {
        COvfDataGroup turnOff;
        turnOff.Add(stored.GetAt(closeUpsTime).Get_int(), kItemCmdUpsTurnOff);
        m_member.SendMsg(turnOff, 0);
        AppendLog(TranslatedServiceText(kStrShutdownUps));
    }

    m_launcher.Sleep(m_timing.pauseMs);
    AppendLog(TranslatedServiceText(kStrShuttingDown));

    return m_closeType() == 0 ? RequestPowerOff() : RequestHibernate();
}

void CShutdownSequence::RunUserProgram(const std::string& commandLine) {
    InitWatch(kModule, kWatchError);
    Watch("************strProgram = %s*****", commandLine.c_str());
    pid_t pid = m_launcher.StartInUserSession(commandLine);
    if (pid < 0) {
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
        InitWatch(kModule, kWatchWarning);
        Watch("%s still runs after %d ms; going on", name, m_timing.closerLimitMs);
    }
}

void CShutdownSequence::AppendLog(const char* text) {
    if (m_log.Append(CWarnResultLog::kSent, kLogFrom, text, "") == 0) {
        // The service has no display: its message boxes are watch-log lines.
        InitWatch(kModule, kWatchWarning);
        Watch("%s", TranslatedServiceText(kStrOpenLogError));
    }
}

int CShutdownSequence::RequestPowerOff() {
    pid_t pid = m_launcher.StartAsService({ProgramFile("Powerdown"), "2"});
    if (pid < 0) {
        return 0;
    }
    // Powerdown ends at once when the request is refused; a power-off that
    // is under way may outlast the wait, which then counts as made.
    int status = 0;
    if (m_launcher.WaitForExit(pid, m_timing.powerdownLimitMs, {}, &status) &&
        !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        InitWatch(kModule, kWatchError);
        Watch("Powerdown 2 failed (wait status %d): the system is not powered off", status);
        return 0;
    }
    return 1;
}

int CShutdownSequence::RequestHibernate() {
    if (!m_power) {
        m_power = COvPowerBackend::Create();
    }
    PowerRequest request;
    request.action = PowerAction::kHibernate;
    request.flags = kExitForce;
    return m_power->Request(request);
}
