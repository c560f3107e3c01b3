// The network message block: sender, target and text, each ended by a zero
// byte, in at most 512 bytes. COvNetMsg writes it; the session agent reads
// it from the datagrams it receives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr std::size_t kNetMessageBlockSize = 512;

struct NetMessage {
    std::string from;
    std::string target;
    std::string text;
};

// The bytes of one datagram: from, 0, target (or "*" when empty), 0, text,
// 0, then one more zero byte when target was given. Texts that would not
// fit are cut on a character boundary (the text first, then the sender).
AW_EXPORT std::vector<BYTE> BuildNetMessageBlock(const std::string& from, const std::string& text,
                                                 const std::string& target);

// Reads a received datagram: true when it holds at most 512 bytes and at
// least the sender's and the target's terminating zeros; the text runs to
// the next zero byte or the end.
AW_EXPORT bool ParseNetMessageBlock(const BYTE* data, std::size_t size, NetMessage& out);
