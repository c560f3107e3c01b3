// The power-attempt item.
#include "crisis/powerattempt.h"

#include <algorithm>
#include <cstring>

#include "contracts/items.h"

namespace {

WORD Word(int value) {
    return static_cast<WORD>(std::clamp(value, 0, 0xFFFF));
}

}  // namespace

COvfData PowerAttemptItem(const PowerAttempt& attempt) {
    const WORD words[4] = {Word(attempt.attempt),
                           Word(attempt.action == PowerAction::kHibernate ? 1 : 0),
                           Word(attempt.accepted ? 1 : 0), Word(attempt.nextTrySeconds)};
    COvfData item;
    item.m_nID = kItemPowerAttempt;
    item.Set_Buffer(reinterpret_cast<const BYTE*>(words), sizeof words);
    return item;
}

bool ReadPowerAttempt(const COvfData& item, PowerAttempt& attempt) {
    WORD words[4];
    if (item.m_nID != kItemPowerAttempt || item.GetKind() != COvfData::kBuffer ||
        item.Get_BufferLength() != sizeof words) {
        return false;
    }
    std::memcpy(words, item.Get_Buffer(), sizeof words);
    if (words[1] > 1 || words[2] > 1) {
        return false;
    }
    attempt.attempt = words[0];
    attempt.action = words[1] == 1 ? PowerAction::kHibernate : PowerAction::kPowerOff;
    attempt.accepted = words[2] == 1;
    attempt.nextTrySeconds = words[3];
    return true;
}
