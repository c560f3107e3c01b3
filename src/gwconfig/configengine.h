// CConfigEngine: the library's member of the channel. The dialogs only read
// the stored values and send groups; what others send is not theirs to act
// on (search results reach the search window through the console), but for
// the count of link test answers, by which the link test's window knows
// that its answer has come.
#pragma once

#include <atomic>

#include "contracts/items.h"
#include "contracts/ovlmsg.h"

class CConfigEngine : public COvLMsg {
public:
    ~CConfigEngine() override { LeaveEngine(); }

    void OnReceive(COvfDataGroup* group, UINT) override {
        if (group != nullptr && group->GetIndex(kItemLinkTestResult) >= 0) {
            ++m_linkTestAnswers;
        }
    }
    unsigned LinkTestAnswers() const { return m_linkTestAnswers.load(); }

private:
    std::atomic<unsigned> m_linkTestAnswers{0};
};
