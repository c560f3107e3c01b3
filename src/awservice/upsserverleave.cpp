// Leaving the remote UPS's server before the power-off.
#include "awservice/upsserverleave.h"

#include <algorithm>

#include "contracts/items.h"
#include "gwcomm/upslinksettings.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";

bool LeftNow(COvLMsg& member) {
    COvfDataGroup stored;
    member.GetData(stored);
    const int left = stored.GetIndex(kItemLeftUpsServer);
    return left >= 0 && stored.GetAt(left).Get_int() == 1;
}

}  // namespace

CUpsServerLeave::CUpsServerLeave(COvLMsg& member, const CProcessLauncher& clock)
    : m_member(member), m_clock(clock) {}

bool CUpsServerLeave::Applies(const COvfDataGroup& stored) {
    const int link = stored.GetIndex(kItemLink);
    return link >= 0 && stored.GetAt(link).Get_int() == kLinkRemote;
}

bool CUpsServerLeave::Leave(int stepMs, const std::function<void()>& pump) {
    COvfDataGroup group;
    group.Add(1, kItemCmdLeaveUpsServer);
    m_member.SendMsg(group, 0);
    const long long start = m_clock.NowMilliseconds();
    long long waited = 0;
    bool left = LeftNow(m_member);
    while (!left && waited < kLimitMs) {
        if (pump) {
            pump();
        }
        m_clock.Sleep(static_cast<int>(std::min<long long>(stepMs, kLimitMs - waited)));
        waited = m_clock.NowMilliseconds() - start;
        left = LeftNow(m_member);
    }
    if (left) {
        WatchLine(kModule, kWatchProgress,
                  "logged out of the remote UPS's server before the power-off\n");
    } else {
        WatchLine(kModule, kWatchError,
                  "the UPS module did not log out of the remote UPS's server within %d s; "
                  "the power-off goes ahead\n",
                  kLimitMs / 1000);
    }
    return left;
}

void CUpsServerLeave::Return() {
    COvfDataGroup group;
    group.Add(0, kItemCmdLeaveUpsServer);
    m_member.SendMsg(group, 0);
}
