// The link description written as `e_ip` of every recorded event: which UPS
// link the event was seen over, from the stored items 1025 (link kind,
// default 1), 1026 (port code, default 300) and 1028 (remote address).
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"

class COvfDataGroup;

// The link kinds are the console's: 1 the local USB link, 2 a remote UPS, 3
// a local serial port (or automatic). A local link is named by its port
// code: "Auto" for 300, "USB" for 301, else "COM%d"; a remote one by its
// address, so that the event log never shows an address for a UPS on a
// cable, nor "USB" for one across the network.
//
// At start: kinds 1 and 3 the local link, any other kind the remote address.
AW_EXPORT std::string StartLinkDescription(int kind, int port, const std::string& address);
// On the base settings' closing item 257: kinds 1 and 3 the local link, kind
// 2 the remote address; any other kind leaves the description unchanged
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
