// Channel name -> shared-memory object name.
#include "ovmsgeng/segmentname.h"

#include <cstdlib>

namespace {

constexpr std::size_t kNameLimit = 250;

void AppendSanitised(std::string& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '_' || c == '-';
        out += c == '\\' ? '.' : plain ? c : '_';
    }
}

}  // namespace

std::string OvLMsgSegmentName(const char* channel) {
    std::string name = "/";
    if (const char* ns = std::getenv("AMPWARDEN_NAMESPACE"); ns != nullptr) {
        AppendSanitised(name, ns);
    }
    name += "aw.";
    AppendSanitised(name, channel == nullptr ? "" : channel);
    if (name.size() > kNameLimit) {
        name.resize(kNameLimit);
    }
    return name;
}
