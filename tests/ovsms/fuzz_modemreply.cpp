// Fuzz target: reading a modem's reply never reads outside what was received,
// keeps no more than it promises, and shows no control character in the text
// meant for log lines and error texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ovsms/modemreply.h"

namespace {
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Fed in two pieces, as a serial line delivers it.
    std::vector<BYTE> bytes(data, data + size);
    CModemReply reply;
    const std::size_t half = size / 2;
    reply.Append(bytes.data(), half);
    reply.Final();
    reply.Append(bytes.data() + half, size - half);
    Check(reply.Text().size() <= CModemReply::kMaxKept);
    const ModemFinal final = reply.Final();
    Check(final >= ModemFinal::kNone && final <= ModemFinal::kConnect);
    reply.Contains("CMGS:");
    const std::string shown = reply.Printable(64);
    Check(shown.size() <= 64);
    for (const char c : shown) {
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    return 0;
}
