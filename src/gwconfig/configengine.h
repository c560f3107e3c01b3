// CConfigEngine: the library's member of the channel. The dialogs only read
// the stored values and send groups; what others send is not theirs to act
// on (search results reach the search window through the console).
#pragma once

#include "contracts/ovlmsg.h"

class CConfigEngine : public COvLMsg {
public:
    ~CConfigEngine() override { LeaveEngine(); }
};
