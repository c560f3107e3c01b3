// COvNetMsg: the network message. The block "from, zero, target, zero,
// text, zero" goes as one UDP datagram per repetition to the port WARNING
// "netmsgport": to the broadcast address WARNING "netmsgbroadcast" for the
// target "*" (or an empty target), otherwise to the named host. The session
// agent of each computer listens on that port and shows the message
// (netmessageblock.h decodes it). Diagnostics go to the watch log under
// "OVWARND.dll".
#pragma once

#include "contracts/export.h"

class AW_EXPORT COvNetMsg {
public:
    COvNetMsg() = default;
    COvNetMsg(const COvNetMsg&) = default;
    COvNetMsg& operator=(const COvNetMsg&) = default;
    virtual ~COvNetMsg() = default;

    // Sends the block count times, each datagram length(from) +
    // length(text) + length(target) + 4 bytes long (a given target adds one
    // trailing zero byte). A text that does not fit the 512-byte block is
    // cut on a character boundary. Returns the number of datagrams sent (0
    // for count <= 0), or -1 when the host cannot be resolved or the socket
    // cannot be opened.
    int SendMsg(const char* from, const char* text, const char* target, int count);
};
