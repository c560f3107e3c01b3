// The warning result log's file. Writers hold an exclusive flock while they
// append so that the check for a torn tail and the append are one step (the
// wait for it is bounded); readers take no lock and simply skip a short tail.
#include "gwwarn/warnresultlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ovapi/processpath.h"

namespace {

constexpr size_t kTimeOffset = 2;
constexpr size_t kFromOffset = 18;
constexpr size_t kTextOffset = kFromOffset + CWarnResultLog::kFromSize;
constexpr size_t kStatusOffset = kTextOffset + CWarnResultLog::kTextSize;
static_assert(kStatusOffset + CWarnResultLog::kStatusSize == CWarnResultLog::kRecordSize);

void PutWord(BYTE* out, WORD value) {
    out[0] = static_cast<BYTE>(value & 0xff);
    out[1] = static_cast<BYTE>(value >> 8);
}

WORD GetWord(const BYTE* in) {
    return static_cast<WORD>(in[0] | (in[1] << 8));
}

// Copies text into a zero-filled field of size bytes, keeping at most
// size - 1 bytes and never cutting a UTF-8 sequence apart.
void PutText(BYTE* out, size_t size, const std::string& text) {
    std::memset(out, 0, size);
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (length < text.size()) {
        // Back off continuation bytes (10xxxxxx) to the start of the cut
        // character, which then goes too. A character has at most three of
        // them; more are no UTF-8, and backing off further would lose the
        // whole text.
        for (int backed = 0;
             backed < 3 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80;
             ++backed) {
            --length;
        }
    }
    std::memcpy(out, text.data(), length);
}

std::string GetText(const BYTE* in, size_t size) {
    size_t length = 0;
    while (length < size && in[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(in), length);
}

// Takes the writers' lock, waiting at most kLockWaitMs. Anyone who can read
// the file can lock it, so a lock that is never released must not stop a
// writer (the shutdown sequence appends right before the power-off): past
// the wait the caller goes on without the lock.
constexpr int kLockWaitMs = 1000;

bool LockForWriting(int fd) {
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
            return false;
        }
        usleep(5000);
    }
}

bool WriteWhole(int fd, const BYTE* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string CWarnResultLog::Path() const {
    return m_path.empty() ? ProgramFile("Ampwarden.log") : m_path;
}

void CWarnResultLog::Encode(const Record& record, BYTE* out) {
    PutWord(out, record.result);
    const WORD fields[8] = {record.time.wYear,   record.time.wMonth,       record.time.wDayOfWeek,
                            record.time.wDay,    record.time.wHour,        record.time.wMinute,
                            record.time.wSecond, record.time.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) {
        PutWord(out + kTimeOffset + 2 * i, fields[i]);
    }
    PutText(out + kFromOffset, kFromSize, record.from);
    PutText(out + kTextOffset, kTextSize, record.text);
    PutText(out + kStatusOffset, kStatusSize, record.status);
}

CWarnResultLog::Record CWarnResultLog::Decode(const BYTE* in) {
    Record record;
    record.result = GetWord(in);
    WORD* fields[8] = {&record.time.wYear,   &record.time.wMonth,       &record.time.wDayOfWeek,
                       &record.time.wDay,    &record.time.wHour,        &record.time.wMinute,
                       &record.time.wSecond, &record.time.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) {
        *fields[i] = GetWord(in + kTimeOffset + 2 * i);
    }
    record.from = GetText(in + kFromOffset, kFromSize);
    record.text = GetText(in + kTextOffset, kTextSize);
    record.status = GetText(in + kStatusOffset, kStatusSize);
    return record;
}

SYSTEMTIME CWarnResultLog::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(tm.tm_year + 1900);
    time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time.wDay = static_cast<WORD>(tm.tm_mday);
    time.wHour = static_cast<WORD>(tm.tm_hour);
    time.wMinute = static_cast<WORD>(tm.tm_min);
    time.wSecond = static_cast<WORD>(tm.tm_sec);
    time.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
    return time;
}

int CWarnResultLog::Append(const Record& record) const {
    BYTE bytes[kRecordSize];
    Encode(record, bytes);
    std::string path = Path();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    // Without the lock another writer may be mid-record, so the tail is
    // then left as it is; the single O_APPEND write still lands whole.
    bool locked = LockForWriting(fd);
    // A write cut short (a full disk) leaves a torn record; every later
    // record would then be read shifted, so drop the torn piece first.
    struct stat st {};
    if (locked && fstat(fd, &st) == 0 && st.st_size % static_cast<off_t>(kRecordSize) != 0) {
        if (ftruncate(fd, st.st_size - st.st_size % static_cast<off_t>(kRecordSize)) != 0) {
            close(fd);
            return 0;
        }
    }
    bool ok = WriteWhole(fd, bytes, kRecordSize);
    if (!ok && locked && fstat(fd, &st) == 0 && st.st_size % static_cast<off_t>(kRecordSize) != 0) {
        (void)ftruncate(fd, st.st_size - st.st_size % static_cast<off_t>(kRecordSize));
    }
    close(fd);  // also releases the lock
    return ok ? 1 : 0;
}

int CWarnResultLog::Append(WORD result, const char* from, const char* text,
                           const char* status) const {
    Record record;
    record.result = result;
    record.time = Now();
    record.from = from != nullptr ? from : "";
    record.text = text != nullptr ? text : "";
    record.status = status != nullptr ? status : "";
    return Append(record);
}

std::vector<CWarnResultLog::Record> CWarnResultLog::Read() const {
    std::vector<Record> records;
    std::string path = Path();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return records;
    }
    BYTE bytes[kRecordSize];
    for (;;) {
        size_t got = 0;
        while (got < kRecordSize) {
            ssize_t n = read(fd, bytes + got, kRecordSize - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got < kRecordSize) {
            break;  // end of file, or a trailing piece of a record
        }
        records.push_back(Decode(bytes));
    }
    close(fd);
    return records;
}

int CWarnResultLog::Clear() const {
    std::string path = Path();
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 1 : 0;
    }
    // Under the writers' lock when it can be had, so that no append is half
    // done meanwhile; the user asked to clear, so a stuck lock does not stop it.
    LockForWriting(fd);
    int ok = ftruncate(fd, 0) == 0 ? 1 : 0;
    close(fd);
    return ok;
}
