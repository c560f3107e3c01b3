// The watch log. One process-wide recursive lock spans each InitWatch and the
// Watch that follows, so the module and level it stores belong to that
// message alone. Output goes to the journal (ovapi/journal.h), and to the
// module's log file opened with O_APPEND and written in one write(), so that
// lines of different processes sharing a file never mix inside a line.
#include "ovapi/watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "ovapi/journal.h"
#include "ovapi/numbertext.h"
#include "ovapi/watchlogpath.h"
#include "ovapi/watchsettings.h"

namespace {

constexpr size_t kMessageLimit = 65535;
constexpr int kNoSettingsThreshold = 400;

struct State {
    std::recursive_mutex lock;
    std::string module;
    const char* modulePointer = nullptr;
    int level = 400;
    bool internal = false;  // the journal takes it as a detail
    char buffer[kMessageLimit + 1];
};

#define AW_FAST_TLS __attribute__((tls_model("initial-exec")))

// A worker cancelled while it holds the log lock would leave the lock held
// for good (open and write are cancellation points), so cancellation is off
// from InitWatch to the end of the Watch that follows.
AW_FAST_TLS thread_local int t_depth = 0;
AW_FAST_TLS thread_local int t_savedCancelState = PTHREAD_CANCEL_ENABLE;

// Detail messages are asked for far more often than they are written (the
// database logs every field it reads), so a message that its module's stored
// threshold drops is settled without the lock: each thread remembers the
// thresholds it has seen held in the shared table, which never change while
// the process runs. Such a pair takes no lock and writes nothing, exactly as
// the locked path would. t_pairs counts the open InitWatch/Watch pairs of the
// thread, and bit n of t_dropped marks pair n as settled that way.
struct KnownModule {
    const char* pointer = nullptr;
    char name[52] = {};
    int threshold = 0;
};
constexpr int kKnownModules = 8;
AW_FAST_TLS thread_local KnownModule t_known[kKnownModules];
AW_FAST_TLS thread_local int t_nextKnown = 0;
AW_FAST_TLS thread_local unsigned t_pairs = 0;
AW_FAST_TLS thread_local std::uint64_t t_dropped = 0;

// The remembered threshold of module, or -1 when this thread has none.
int KnownThreshold(const char* module) {
    for (const KnownModule& known : t_known) {
        if (known.pointer == module && std::strcmp(known.name, module) == 0) {
            return known.threshold;
        }
    }
    return -1;
}

void Remember(const std::string& module, const char* pointer, int threshold) {
    if (pointer == nullptr || module.size() >= sizeof(KnownModule::name) || module != pointer) {
        return;
    }
    KnownModule& slot = t_known[t_nextKnown];
    t_nextKnown = (t_nextKnown + 1) % kKnownModules;
    slot.pointer = pointer;
    std::memcpy(slot.name, module.c_str(), module.size() + 1);
    slot.threshold = threshold;
}

// Opens the next pair; true when it was settled as dropped.
bool OpenPair(bool dropped) {
    unsigned n = t_pairs++;
    if (n < 64) {
        const std::uint64_t bit = std::uint64_t{1} << n;
        t_dropped = dropped ? (t_dropped | bit) : (t_dropped & ~bit);
    }
    return dropped && n < 64;
}

// Closes the innermost pair; true when it had been settled as dropped.
bool ClosePair() {
    if (t_pairs == 0) {
        return false;
    }
    unsigned n = --t_pairs;
    return n < 64 && (t_dropped & (std::uint64_t{1} << n)) != 0;
}

void Lock(State& state);
void Unlock(State& state);

State& TheState() {
    static State* state = new State;  // never destroyed: logging may run at exit
    return *state;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Whether a message of the stored module and level is written to the
// module's log file (empty: none) and to the journal. Called with the lock.
bool ShouldWrite(const State& state, std::string* file, bool* journal) {
    int threshold = kNoSettingsThreshold;
    bool stored = false;
    std::string refused;
    if (CWatchSettings::Find(state.module, &threshold, file, &stored, &refused)) {
        if (stored) {
            Remember(state.module, state.modulePointer, threshold);
        }
        if (!refused.empty()) {
            // Once, when the settings are read: whatever the level, the
            // admin who set the file learns why it stays empty.
            const std::string line = state.module + ": " + refused;
            JournalWrite(JournalPriority::kWarning, state.module.c_str(), kNoJournalEvent, line);
        }
    } else {
        // No table: keep errors visible in the journal, but write no file.
        threshold = kNoSettingsThreshold;
        file->clear();
    }
    // An internal line keeps its level in the file; the journal, which the
    // admin reads, has it only when details are asked for.
    *journal = (state.internal ? kWatchDetail : state.level) >= threshold;
    return state.level >= threshold;
}

void AppendToFile(const std::string& file, const char* message, size_t length);

// The journal's priority of the stored message.
JournalPriority PriorityOf(const State& state) {
    return state.internal ? JournalPriority::kDebug : JournalPriorityOfLevel(state.level);
}

// Writes one message to the journal (when it takes it) and to the log file,
// if any. The journal splits nothing: each message is one entry there,
// whether or not its format ends a line.
void Emit(const State& state, const std::string& file, bool journal, const char* message,
          size_t length) {
    length = std::min(length, kMessageLimit);
    if (journal) {
        JournalWrite(PriorityOf(state), state.module.c_str(), kNoJournalEvent,
                     std::string_view(message, length));
    }
    AppendToFile(file, message, length);
}

// Appends one message, after its time stamp, to the log file, if any.
void AppendToFile(const std::string& file, const char* message, size_t length) {
    if (file.empty()) {
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[64];
    int n =
        std::snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d,%02d:%02d:%02d]:", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line(stamp, static_cast<size_t>(n));
    line.append(message, length);
    int fd = OpenWatchLogFile(file);
    if (fd < 0) {
        return;  // lost silently, as any failure of the log itself
    }
    WriteAll(fd, line.data(), line.size());
    close(fd);
}

char Printable(BYTE b) {
    return b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
}

void Lock(State& state) {
    int old = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    state.lock.lock();
    if (t_depth++ == 0) {
        t_savedCancelState = old;
    }
}

void Unlock(State& state) {
    bool outermost = --t_depth == 0;
    int restore = t_savedCancelState;
    state.lock.unlock();
    if (outermost) {
        pthread_setcancelstate(restore, nullptr);
    }
}

}  // namespace

bool WatchWanted(const char* module, int level) {
    if (module == nullptr) {
        return true;
    }
    const int threshold = KnownThreshold(module);
    return threshold < 0 || level >= threshold;
}

int InitWatch(const char* module, int level) {
    const bool internal = (level & kWatchInternal) != 0;
    level &= ~kWatchInternal;
    if (module != nullptr) {
        int threshold = KnownThreshold(module);
        if (threshold >= 0 && level < threshold && OpenPair(true)) {
            return 1;
        }
    }
    OpenPair(false);
    State& state = TheState();
    Lock(state);
    if (module == nullptr) {
        state.modulePointer = nullptr;
        return 0;
    }
    state.module = module;
    state.modulePointer = module;
    state.level = level;
    state.internal = internal;
    return 1;
}

namespace {

// Watch with its arguments: the message of the open pair, which it closes.
__attribute__((format(printf, 1, 0))) void WatchArgs(const char* format, va_list args) {
    if (ClosePair()) {
        return;
    }
    State& state = TheState();
    int saved = errno;
    std::string file;
    bool journal = false;
    if (format != nullptr && (ShouldWrite(state, &file, &journal) || journal)) {
        // A log line reads the same whatever locale the program runs in.
        int n = CFormatV(state.buffer, sizeof(state.buffer), format, args);
        if (n >= 0) {
            Emit(state, file, journal, state.buffer, static_cast<size_t>(n));
        }
    }
    errno = saved;
    Unlock(state);
}

}  // namespace

void Watch(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WatchArgs(format, args);
    va_end(args);
}

void WatchLine(const char* module, int level, const char* format, ...) {
    InitWatch(module, level);
    va_list args;
    va_start(args, format);
    WatchArgs(format, args);
    va_end(args);
}

void WatchTexts(const char* fileText, const char* journalText) {
    if (ClosePair()) {
        return;
    }
    State& state = TheState();
    int saved = errno;
    std::string file;
    bool journal = false;
    const bool toFile = ShouldWrite(state, &file, &journal);
    if (journal && journalText != nullptr) {
        JournalWrite(
            PriorityOf(state), state.module.c_str(), kNoJournalEvent,
            std::string_view(journalText, std::min(std::strlen(journalText), kMessageLimit)));
    }
    if (toFile && fileText != nullptr) {
        AppendToFile(file, fileText, std::min(std::strlen(fileText), kMessageLimit));
    }
    errno = saved;
    Unlock(state);
}

void WatchLineTexts(const char* module, int level, const char* fileText, const char* journalText) {
    InitWatch(module, level);
    WatchTexts(fileText, journalText);
}

void Watch(const BYTE* data, int length, const char* /*unused*/) {
    if (ClosePair()) {
        return;
    }
    State& state = TheState();
    int saved = errno;
    std::string file;
    bool journal = false;
    if (!ShouldWrite(state, &file, &journal) && !journal) {
        errno = saved;
        Unlock(state);
        return;
    }
    if (data == nullptr || length < 0) {
        length = 0;
    }
    std::string copy(reinterpret_cast<const char*>(data), data == nullptr ? 0 : length);
    std::string text;
    text.reserve(96 + (static_cast<size_t>(length) / 16 + 1) * 80);
    char piece[96];
    std::snprintf(piece, sizeof(piece), "[buf_begin:[%p:% 8d]------------------------------\n",
                  static_cast<const void*>(data), length);
    text += piece;
    // Rows run until one reaches past the end, so a length that is a
    // multiple of 16 ends with a row of blanks at that offset.
    for (int offset = 0;; offset += 16) {
        std::snprintf(piece, sizeof(piece), "%08Xh:", static_cast<unsigned>(offset));
        text += piece;
        std::string chars;
        bool reachedEnd = false;
        for (int i = offset; i < offset + 16; ++i) {
            if (i < length) {
                BYTE b = static_cast<BYTE>(copy[static_cast<size_t>(i)]);
                std::snprintf(piece, sizeof(piece), " %02X", b);
                text += piece;
                chars += Printable(b);
            } else {
                text += "   ";
                reachedEnd = true;
            }
        }
        text += "; ";
        text += chars;
        text += '\n';
        if (reachedEnd) {
            break;
        }
    }
    text += "[buf_end]--------------------------------\n";
    Emit(state, file, journal, text.data(), text.size());
    errno = saved;
    Unlock(state);
}

void WatchErrorBlock(const char* module, const char* file, int line, const char* expression) {
    InitWatch(module, kWatchError);
    Watch("-----WATCH_ERROR_BEGIN-----\n");
    InitWatch(module, kWatchError);
    Watch("%s(%i):%s\n", file == nullptr ? "" : file, line,
          expression == nullptr ? "" : expression);
    InitWatch(module, kWatchError);
    Watch("-----WATCH_ERROR_END-----\n");
}
