// COvLMsg: a channel member; the work is done by COvLMsgMember.
#include "contracts/ovlmsg.h"

#include <memory>

#include "ovmsgeng/enginelog.h"
#include "ovmsgeng/ovlmsgmember.h"

using namespace ovmsgeng;

COvLMsg::COvLMsg() = default;

COvLMsg::~COvLMsg() {
    LeaveEngine();
}

int COvLMsg::InitEngine(const char* name, const CUIntArray& /*ids*/, HWND /*window*/,
                        UINT /*message*/, int /*storeSize*/, int /*ringSize*/) {
    if (m_pMember) {
        Log(kWatchWarning, "InitEngine: already joined");
        return 0;
    }
    if (name == nullptr || *name == '\0') {
        Log(kWatchWarning, "InitEngine: no channel name");
        return 0;
    }
    auto member = std::make_unique<COvLMsgMember>(this);
    if (!member->Join(name)) {
        Log(kWatchError, "InitEngine: cannot join channel \"%s\"", name);
        return 0;
    }
    // The member is in place before its thread runs, so that an OnReceive
    // that calls GetData or SendMsg finds it.
    m_pMember = std::move(member);
    if (!m_pMember->Start()) {
        m_pMember.reset();
        return 0;
    }
    return 1;
}

int COvLMsg::SendMsg(COvfDataGroup group, UINT flags) {
    return m_pMember ? m_pMember->Send(group, flags) : 0;
}

int COvLMsg::GetData(COvfDataGroup& out) {
    if (!m_pMember) {
        out.RemoveAll();
        return 0;
    }
    return m_pMember->GetData(out);
}

void COvLMsg::OnReceive(COvfDataGroup* /*group*/, UINT /*flags*/) {}

void COvLMsg::LeaveEngine() {
    if (m_pMember && m_pMember->Leave()) {
        m_pMember.reset();
    }
}
