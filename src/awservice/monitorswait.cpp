// Telling the room and waiting for it.
#include "awservice/monitorswait.h"

#include <algorithm>
#include <sstream>

#include "contracts/items.h"
#include "ovapi/journal.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr int kMostWaitSeconds = 600;

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        out += out.empty() ? w : " " + w;
    }
    return out;
}

// The addresses of `before` that `now` no longer holds (each as often as it
// went: one computer may have had two connections).
std::vector<std::string> Gone(std::vector<std::string> before, std::vector<std::string> now) {
    std::sort(before.begin(), before.end());
    std::sort(now.begin(), now.end());
    std::vector<std::string> gone;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                        std::back_inserter(gone));
    return gone;
}

}  // namespace

CMonitorsWait::CMonitorsWait(COvLMsg& member, const CProcessLauncher& clock)
    : m_member(member), m_clock(clock) {}

void CMonitorsWait::Announce(bool on) {
    COvfDataGroup group;
    group.Add(on ? 1 : 0, kItemCmdAnnounceFsd);
    m_member.SendMsg(group, 0);
}

int CMonitorsWait::LimitMs() {
    const SettingRow* row = FindSetting(SettingKey::kMonitorWait);
    const int seconds = row != nullptr ? ReadSetting(*row, SettingsFilePath()).number : 0;
    return std::clamp(seconds, 0, kMostWaitSeconds) * 1000;
}

void CMonitorsWait::Look(int& count, std::vector<std::string>& addresses) {
    COvfDataGroup stored;
    m_member.GetData(stored);
    const int n = stored.GetIndex(kItemMonitorsLoggedIn);
    count = n >= 0 ? std::max(0, stored.GetAt(n).Get_int()) : 0;
    addresses.clear();
    const int l = stored.GetIndex(kItemMonitorsList);
    if (l >= 0 && count > 0) {
        std::istringstream words(stored.GetAt(l).Get_string());
        std::string w;
        while (words >> w) {
            if (w[0] != '+') {
                addresses.push_back(w);
            }
        }
    }
}

int CMonitorsWait::Wait(int stepMs, const std::function<void()>& pump) {
    int count = 0;
    std::vector<std::string> addresses;
    Look(count, addresses);
    if (count == 0) {
        return 0;
    }
    const int limitMs = LimitMs();
    const long long start = m_clock.NowMilliseconds();
    WatchLine(kModule, kWatchWarning,
              "waiting up to %d s for %d monitoring computer(s) to shut down before the UPS turns "
              "off: %s\n",
              limitMs / 1000, count, Join(addresses).c_str());
    JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                 "shutdown: waiting up to %d s for %d monitoring computer(s) to shut down: %s",
                 limitMs / 1000, count, Join(addresses).c_str());
    long long waited = 0;
    while (count > 0 && waited < limitMs) {
        if (pump) {
            pump();
        }
        m_clock.Sleep(static_cast<int>(std::min<long long>(stepMs, limitMs - waited)));
        waited = m_clock.NowMilliseconds() - start;
        std::vector<std::string> before = addresses;
        const int was = count;
        Look(count, addresses);
        if (count < was) {
            WatchLine(kModule, kWatchWarning, "after %lld.%lld s: left %s; %d still logged in\n",
                      waited / 1000, waited % 1000 / 100, Join(Gone(before, addresses)).c_str(),
                      count);
        }
    }
    if (count == 0) {
        WatchLine(kModule, kWatchWarning, "every monitoring computer has left after %lld.%lld s\n",
                  waited / 1000, waited % 1000 / 100);
        JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                     "shutdown: every monitoring computer has left after %lld.%lld s",
                     waited / 1000, waited % 1000 / 100);
    } else {
        WatchLine(
            kModule, kWatchError,
            "after %d s, %d monitoring computer(s) still logged in, the UPS turns off anyway: %s\n",
            limitMs / 1000, count, Join(addresses).c_str());
        JournalStory(JournalPriority::kWarning, kModule, kNoJournalEvent,
                     "shutdown: after %d s, %d monitoring computer(s) still logged in; the UPS "
                     "turns off anyway: %s",
                     limitMs / 1000, count, Join(addresses).c_str());
    }
    return count;
}
