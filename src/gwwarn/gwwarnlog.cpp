// The engine's logging helper.
#include "gwwarn/gwwarnlog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void GwWarnLog(int level, const char* format, ...) {
    if (!WatchWanted(kGwWarnModule, level)) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[512];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> large;
    const char* text = small;
    if (static_cast<size_t>(length) >= sizeof small) {
        large.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    InitWatch(kGwWarnModule, level);
    Watch("%s", text);
}
