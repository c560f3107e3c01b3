// The network search's rules.
#include "gwconfig/searchmodel.h"

#include <algorithm>
#include <cstring>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/ipv4text.h"

namespace {

constexpr std::uint32_t kMostAddresses = 255;
constexpr int kSearchSteps = 10;

}  // namespace

bool CSearchModeModel::Accept(std::string* message) {
    if (broadcast) {
        return true;
    }
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (!ParseIpv4(this->from, &from) || !ParseIpv4(this->to, &to) || from == 0 || to == 0) {
        *message = TranslatedConfigText(kStrIpInvalid);
        return false;
    }
    if (to < from) {
        *message = TranslatedConfigText(kStrIpRangeReversed);
        return false;
    }
    if (to - from >= kMostAddresses) {
        *message = TranslatedConfigText(kStrIpRangeTooLong);
        return false;
    }
    m_from = from;
    m_to = to;
    return true;
}

COvfDataGroup CSearchModeModel::Request() const {
    COvfDataGroup group;
    if (broadcast) {
        group.Add(1, kItemSearchBroadcast);
        return group;
    }
    // Each end a 32-bit number in this machine's byte order.
    BYTE range[8];
    std::memcpy(range, &m_from, 4);
    std::memcpy(range + 4, &m_to, 4);
    COvfData item;
    item.m_nID = kItemSearchRange;
    item.Set_Buffer(range, sizeof range);
    group.Add(item);
    return group;
}

int CSearchModeModel::ProgressSteps() const {
    return broadcast || m_to > m_from ? kSearchSteps : 0;
}

bool CSearchResults::Add(const std::string& address) {
    if (address.empty() ||
        std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end()) {
        return false;
    }
    m_addresses.push_back(address);
    return true;
}
