// The engine's watch-log lines, all under the module name "OvMsgEng.dll".
// Never called while the channel's mutex is held: writing may block.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "ovapi/watch.h"

namespace ovmsgeng {

inline constexpr const char* kModule = "OvMsgEng.dll";

__attribute__((format(printf, 2, 3))) inline void Log(int level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WatchLine(kModule, level, "%s\n", text);
}

}  // namespace ovmsgeng
