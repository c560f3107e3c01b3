// The link description written as `e_ip` of every recorded event: which UPS
// link the event was seen over, from the stored items 1025 (link kind,
// default 1), 1026 (port code, default 300) and 1028 (remote address).
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"

class COvfDataGroup;

// At start: kind 1 gives "Auto" for port 300, "USB" for 301, else "COM%d";
// kind 2 gives "USB"; any other kind the remote address.
AW_EXPORT std::string StartLinkDescription(int kind, int port, const std::string& address);
// On the base settings' closing item 257: kinds 1 and 2 as at start, kind 3
// the remote address; any other kind leaves the description unchanged
// (nullopt).
AW_EXPORT std::optional<std::string> ChangedLinkDescription(int kind, int port,
                                                            const std::string& address);

// The items of a stored group, with their defaults.
struct LinkItems {
    int kind = 1;
    int port = 300;
    std::string address;

    AW_EXPORT static LinkItems From(const COvfDataGroup& stored);
};
