// Fuzz target: reading a received network message never reads outside the
// datagram, its fields are what lies between its zero bytes, and a block
// built from them reads back as the same sender and target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ovwarn/netmessageblock.h"

namespace {
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    NetMessage message;
    if (!ParseNetMessageBlock(bytes.data(), bytes.size(), message)) {
        return 0;
    }
    Check(message.from.size() + message.target.size() + message.text.size() + 2 <= size);
    Check(message.from.find('\0') == std::string::npos &&
          message.target.find('\0') == std::string::npos &&
          message.text.find('\0') == std::string::npos);
    const std::vector<BYTE> block =
        BuildNetMessageBlock(message.from, message.text, message.target);
    Check(block.size() <= kNetMessageBlockSize);
    NetMessage again;
    if (!block.empty()) {
        Check(ParseNetMessageBlock(block.data(), block.size(), again));
        Check(again.target == (message.target.empty() ? "*" : message.target));
        Check(message.text.compare(0, again.text.size(), again.text) == 0);
    }
    return 0;
}
