// The network message block.
#include "ovwarn/netmessageblock.h"

#include <cstring>

#include "ovapi/utf8cut.h"

std::vector<BYTE> BuildNetMessageBlock(const std::string& from, const std::string& text,
                                       const std::string& target) {
    const std::string shownTarget = target.empty() ? "*" : target;
    // Three terminating zeros, and one more byte after a given target.
    const std::size_t fixed = shownTarget.size() + 3 + (target.empty() ? 0 : 1);
    if (fixed >= kNetMessageBlockSize) {
        return {};
    }
    std::size_t room = kNetMessageBlockSize - fixed;
    const std::size_t fromLength = Utf8CutLength(from, room);
    room -= fromLength;
    const std::size_t textLength = Utf8CutLength(text, room);

    std::vector<BYTE> block(fixed + fromLength + textLength, 0);
    BYTE* p = block.data();
    std::memcpy(p, from.data(), fromLength);
    p += fromLength + 1;
    std::memcpy(p, shownTarget.data(), shownTarget.size());
    p += shownTarget.size() + 1;
    std::memcpy(p, text.data(), textLength);
    return block;
}

bool ParseNetMessageBlock(const BYTE* data, std::size_t size, NetMessage& out) {
    if (data == nullptr || size > kNetMessageBlockSize) {
        return false;
    }
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    const char* fromEnd = static_cast<const char*>(std::memchr(begin, 0, size));
    if (fromEnd == nullptr) {
        return false;
    }
    const char* target = fromEnd + 1;
    const char* targetEnd =
        static_cast<const char*>(std::memchr(target, 0, static_cast<std::size_t>(end - target)));
    if (targetEnd == nullptr) {
        return false;
    }
    const char* text = targetEnd + 1;
    const char* textEnd =
        static_cast<const char*>(std::memchr(text, 0, static_cast<std::size_t>(end - text)));
    if (textEnd == nullptr) {
        textEnd = end;
    }
    out.from.assign(begin, fromEnd);
    out.target.assign(target, targetEnd);
    out.text.assign(text, textEnd);
    return true;
}
