// The network search for a UPS served by another computer, without its
// widgets: the mode dialog's choice and checks, the request that the UPS
// module answers, and the result list, which shows each address once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

class AW_EXPORT CSearchModeModel {
public:
    bool broadcast = true;
    std::string from = "192.168.0.1";
    std::string to = "192.168.0.10";

    bool RangeEnabled() const { return !broadcast; }

    // OK: true when the dialog may close; otherwise *message says why.
    bool Accept(std::string* message);

    // After Accept: the range as numbers (first octet most significant).
    std::uint32_t From() const { return m_from; }
    std::uint32_t To() const { return m_to; }

    // The request: 773 = 1 for a broadcast, else 774 with the 8-byte range.
    COvfDataGroup Request() const;
    // Steps of the result dialog's progress bar, one a second: 10 for a
    // broadcast or a range, none for a single address.
    int ProgressSteps() const;

private:
    std::uint32_t m_from = 0;
    std::uint32_t m_to = 0;
};

class AW_EXPORT CSearchResults {
public:
    // true when the address was new and got a row.
    bool Add(const std::string& address);
    const std::vector<std::string>& Addresses() const { return m_addresses; }

private:
    std::vector<std::string> m_addresses;
};
