// Writing to the journal, natively or on standard error.
#include "ovapi/journal.h"

#include <sys/stat.h>
#include <sys/uio.h>
// The entries carry the writer's module, not this file's place.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovapi/numbertext.h"

namespace {

constexpr std::size_t kStoryLimit = 4096;

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// One write, so that a line of another process cannot come between the
// message and its line end.
void WriteStandardError(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 1);
    for (const char c : message) {
        if (c != '\r') {
            line += c;
        }
    }
    if (line.empty()) {
        return;
    }
    line += '\n';
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

void WriteNative(JournalPriority priority, const char* module, int event,
                 std::string_view message) {
    std::string text(message);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const std::string fields[] = {
        "MESSAGE=" + text,
        "PRIORITY=" + std::to_string(static_cast<int>(priority)),
        std::string("AW_MODULE=") + (module != nullptr ? module : ""),
        event >= 0 ? "AW_EVENT=" + std::to_string(event) : std::string(),
    };
    struct iovec parts[4];
    int n = 0;
    for (const std::string& f : fields) {
        if (!f.empty()) {
            parts[n].iov_base = const_cast<char*>(f.data());
            parts[n].iov_len = f.size();
            ++n;
        }
    }
    if (sd_journal_sendv(parts, n) < 0) {
        WriteStandardError(message);  // the journal is gone: keep the line
    }
}

}  // namespace

JournalPriority JournalPriorityOfLevel(int level) {
    if (level >= 400) {
        return JournalPriority::kError;
    }
    if (level >= 300) {
        return JournalPriority::kWarning;
    }
    if (level >= 250) {
        return JournalPriority::kNotice;
    }
    if (level >= 200) {
        return JournalPriority::kInfo;
    }
    return JournalPriority::kDebug;
}

bool JournalIsNative() {
    // "device:inode" of the stream systemd connected standard error to; a
    // standard error redirected since (a terminal, a file) is not it.
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    struct stat st {};
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
           fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

void JournalWrite(JournalPriority priority, const char* module, int event,
                  std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.remove_suffix(1);
    }
    if (message.empty()) {
        return;
    }
    const int saved = errno;
    if (JournalIsNative()) {
        WriteNative(priority, module, event, message);
    } else {
        WriteStandardError(message);
    }
    errno = saved;
}

void JournalStory(JournalPriority priority, const char* module, int event, const char* format,
                  ...) {
    char text[kStoryLimit];
    va_list args;
    va_start(args, format);
    const int n = CFormatV(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        JournalWrite(priority, module, event,
                     std::string_view(text, std::min<std::size_t>(n, sizeof text - 1)));
    }
}
