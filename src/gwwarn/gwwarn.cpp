// The warning engine's outside face.
#include "gwwarn/gwwarn.h"

#include <new>

#include "contracts/items.h"
#include "gwwarn/gwwarnlog.h"
#include "gwwarn/msgengine.h"

CGwWarn::CGwWarn() = default;

CGwWarn::CGwWarn(const GwWarnOptions& options) : m_options(options) {}

CGwWarn::~CGwWarn() {
    if (m_pMsgEngine) {
        COvfDataGroup quit;
        COvfData item;
        item.m_nID = kVoiceItemQuit;
        quit.Add(item);
        m_pMsgEngine->SendVoiceGroup(quit);
        m_pMsgEngine.reset();
    }
}

int CGwWarn::Initialize() {
    if (m_pMsgEngine) {
        return 0;
    }
    m_pMsgEngine.reset(new (std::nothrow) CMsgEngine(m_options));
    if (!m_pMsgEngine) {
        WatchLine(kGwWarnModule, kWatchError, "m_pMsgEngine = new CMsgEngine-------------->fail!");
        return 0;
    }
    return m_pMsgEngine->Start();
}

std::optional<bool> CGwWarn::ConditionHolds(unsigned eventId, const COvfDataGroup& status) const {
    if (!m_pMsgEngine) {
        return false;
    }
    return m_pMsgEngine->ConditionHolds(static_cast<int>(eventId), status);
}
