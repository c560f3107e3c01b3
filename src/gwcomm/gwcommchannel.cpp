// The module's channel member.
#include "gwcomm/gwcommchannel.h"

CGwCommChannel::CGwCommChannel(std::function<void(const COvfDataGroup&)> onGroup)
    : m_onGroup(std::move(onGroup)) {}

CGwCommChannel::~CGwCommChannel() {
    LeaveEngine();
}

void CGwCommChannel::OnReceive(COvfDataGroup* group, UINT) {
    if (group != nullptr && m_onGroup) {
        m_onGroup(*group);
    }
}
