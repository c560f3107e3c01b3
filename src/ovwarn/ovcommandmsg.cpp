// Command receivers.
#include "ovwarn/ovcommandmsg.h"

#include <signal.h>
#include <sys/wait.h>

#include <vector>

#include "ovapi/commandline.h"
#include "ovapi/processlauncher.h"
#include "ovwarn/sendabort.h"
#include "ovwarn/sendersettings.h"

namespace {

constexpr int kTermGraceMs = 1000;

}  // namespace

int COvCommandMsg::SendMsg(const std::string& commandLine, const WarnFacts& facts) {
    m_lastError.clear();
    std::vector<std::string> args;
    if (!SplitCommandLine(commandLine, args) || args.empty()) {
        m_lastError = "the command line is empty or has an unclosed quote";
        return 0;
    }
    args.push_back(facts.message);
    CProcessLauncher launcher;
    const pid_t pid = launcher.StartWithoutRights(args, WarnFactsEnvironment(facts));
    if (pid < 0) {
        m_lastError = args[0] + " could not be started";
        return 0;
    }
    std::atomic<bool> stopped{false};
    const int abortId = m_pAbort ? m_pAbort->Register([&stopped] { stopped.store(true); }) : 0;
    const int timeoutMs =
        m_timeoutMs > 0 ? m_timeoutMs : ReadSenderSettings().commandTimeoutSec * 1000;
    const long long deadline = launcher.NowMilliseconds() + timeoutMs;
    int status = -1;
    bool ended = false;
    while (!(ended = launcher.WaitForExit(pid, 50, {}, &status))) {
        if (stopped.load() || launcher.NowMilliseconds() >= deadline) {
            break;
        }
    }
    if (m_pAbort) {
        m_pAbort->Unregister(abortId);
    }
    if (!ended) {
        // The program leads its own session: its children go with it.
        kill(-pid, SIGTERM);
        if (!launcher.WaitForExit(pid, kTermGraceMs, {}, &status)) {
            kill(-pid, SIGKILL);
            launcher.WaitForExit(pid, kTermGraceMs * 5, {}, &status);
        }
        m_lastError = stopped.load() ? args[0] + " was ended: the channel stopped"
                                     : args[0] + " ran longer than " +
                                           std::to_string(timeoutMs / 1000) + " s and was ended";
        return 0;
    }
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return 1;
    }
    if (status != -1 && WIFSIGNALED(status)) {
        m_lastError = args[0] + " was killed by signal " + std::to_string(WTERMSIG(status));
    } else if (status != -1) {
        m_lastError = args[0] + " ended with status " + std::to_string(WEXITSTATUS(status));
    } else {
        m_lastError = args[0] + " ended, its status unknown";
    }
    return 0;
}
