// COvLMsg: a channel member; the work is done by COvLMsgMember.
#include "contracts/ovlmsg.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "ovmsgeng/enginelog.h"
#include "ovmsgeng/ovlmsgmember.h"

using namespace ovmsgeng;

COvLMsg::COvLMsg() = default;

COvLMsg::~COvLMsg() {
    LeaveEngine();
}

int COvLMsg::InitEngine(const char* name, const CUIntArray& /*ids*/, HWND /*window*/,
                        UINT /*message*/, int /*storeSize*/, int /*ringSize*/) {
    std::unique_lock<std::shared_mutex> lock(m_memberLock);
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
    COvLMsgMember* joined = m_pMember.get();
    // The engine thread may call SendMsg from its first OnReceive.
    lock.unlock();
    if (!joined->Start()) {
        lock.lock();
        m_pMember.reset();
        return 0;
    }
    return 1;
}

int COvLMsg::SendMsg(COvfDataGroup group, UINT flags) {
    if (m_leaving.load()) {
        return 0;
    }
    std::shared_lock<std::shared_mutex> lock(m_memberLock);
    return m_pMember ? m_pMember->Send(group, flags) : 0;
}

int COvLMsg::GetData(COvfDataGroup& out) {
    if (m_leaving.load()) {
        out.RemoveAll();
        return 0;
    }
    std::shared_lock<std::shared_mutex> lock(m_memberLock);
    if (!m_pMember) {
        out.RemoveAll();
        return 0;
    }
    return m_pMember->GetData(out);
}

void COvLMsg::OnReceive(COvfDataGroup* /*group*/, UINT /*flags*/) {}

void COvLMsg::LeaveEngine() {
    COvLMsgMember* member = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(m_memberLock);
        member = m_pMember.get();
    }
    // The engine thread is stopped first, without the lock: an OnReceive
    // that is running may still send.
    if (member == nullptr || !member->StopThread()) {
        return;
    }
    // The lock prefers its shared holders: senders that keep coming would
    // keep the leave out for good, so new ones are turned away first.
    m_leaving = true;
    std::unique_lock<std::shared_mutex> lock(m_memberLock);
    if (m_pMember && m_pMember->Leave()) {
        m_pMember.reset();
    }
    m_leaving = false;
}
