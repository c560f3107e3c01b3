// CGwCommChannel: the UPS module's member of the channel. It hands every
// group that others send to a callback on the engine's thread.
#pragma once

#include <functional>

#include "contracts/ovlmsg.h"

class CGwCommChannel : public COvLMsg {
public:
    explicit CGwCommChannel(std::function<void(const COvfDataGroup&)> onGroup);
    ~CGwCommChannel() override;

    void OnReceive(COvfDataGroup* group, UINT flags) override;

private:
    std::function<void(const COvfDataGroup&)> m_onGroup;
};
