// Writing to the journal, natively or on standard error.
#include "ovapi/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ovapi/journalsocket.h"
#include "ovapi/numbertext.h"
#include "ovapi/storydamper.h"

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
    // The entries carry the writer's module, not this file's place.
    std::vector<std::string> fields = {
        "MESSAGE=" + text,
        "PRIORITY=" + std::to_string(static_cast<int>(priority)),
        std::string("AW_MODULE=") + (module != nullptr ? module : ""),
    };
    if (event >= 0) {
        fields.push_back("AW_EVENT=" + std::to_string(event));
    }
    if (!SendToJournal(fields)) {
        WriteStandardError(message);  // the journal is gone: keep the line
    }
}

std::int64_t StoryNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's damped story lines, and the thread that writes the held ones
// when they fall due. Never destroyed: the thread may still use it while
// the process ends.
struct StoryJournal {
    std::mutex lock;  // held while any story line is written: their order
    std::condition_variable changed;
    CStoryDamper damper;
    bool writerStarted = false;
};

StoryJournal& Stories() {
    static StoryJournal* const stories = new StoryJournal;
    return *stories;
}

void WriteLines(const std::vector<CStoryDamper::Line>& lines) {
    for (const CStoryDamper::Line& line : lines) {
        JournalWrite(line.priority, line.module.c_str(), line.event, line.text);
    }
}

void WriteDueStories() {
    StoryJournal& stories = Stories();
    std::unique_lock<std::mutex> lock(stories.lock);
    for (;;) {
        const std::int64_t next = stories.damper.NextDue();
        const std::int64_t now = StoryNowMs();
        if (next < 0) {
            stories.changed.wait(lock);
        } else if (now < next) {
            stories.changed.wait_for(lock, std::chrono::milliseconds(next - now));
        } else {
            WriteLines(stories.damper.TakeDue(now));
        }
    }
}

// Under the lock, when a line is first held.
void StartStoryWriter(StoryJournal& stories) {
    if (stories.writerStarted) {
        return;
    }
    stories.writerStarted = true;
    std::atexit(JournalWriteHeldStories);
    try {
        std::thread(WriteDueStories).detach();
    } catch (const std::system_error&) {
        // Without it the held lines go out before the next line, or at the end.
    }
}

std::string FormatStory(const char* format, va_list args) {
    char text[kStoryLimit];
    const int n = CFormatV(text, sizeof text, format, args);
    return n > 0 ? std::string(text, std::min<std::size_t>(n, sizeof text - 1)) : std::string();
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
    va_list args;
    va_start(args, format);
    const std::string text = FormatStory(format, args);
    va_end(args);
    if (text.empty()) {
        return;
    }
    StoryJournal& stories = Stories();
    std::lock_guard<std::mutex> lock(stories.lock);
    if (stories.damper.Holds()) {
        WriteLines(stories.damper.TakeHeld(StoryNowMs()));
    }
    JournalWrite(priority, module, event, text);
}

void JournalDampedStory(JournalStoryKind kind, JournalPriority priority, const char* module,
                        int event, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStory(format, args);
    va_end(args);
    if (text.empty()) {
        return;
    }
    StoryJournal& stories = Stories();
    std::lock_guard<std::mutex> lock(stories.lock);
    const std::vector<CStoryDamper::Line> now = stories.damper.Tell(
        kind, {priority, module != nullptr ? module : "", event, std::move(text)}, StoryNowMs());
    if (now.empty()) {
        StartStoryWriter(stories);
        stories.changed.notify_all();
    }
    WriteLines(now);
}

void JournalSetStoryInterval(int seconds) {
    StoryJournal& stories = Stories();
    std::lock_guard<std::mutex> lock(stories.lock);
    stories.damper.SetInterval(seconds);
    stories.changed.notify_all();
}

void JournalWriteHeldStories() {
    StoryJournal& stories = Stories();
    std::lock_guard<std::mutex> lock(stories.lock);
    WriteLines(stories.damper.TakeHeld(StoryNowMs()));
}
