// Reaching the running service.
#include "awservice/servicecontrol.h"

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "ovapi/runmarker.h"

bool ServiceRuns() {
    return CRunMarker::Exists(kServiceMarker);
}

int AskServiceToQuit(const std::string& channel) {
    COvLMsg member;
    if (member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        return 0;
    }
    COvfDataGroup quit;
    quit.Add(1, kItemCmdQuit);
    int sent = member.SendMsg(quit, 0);
    member.LeaveEngine();
    return sent;
}
