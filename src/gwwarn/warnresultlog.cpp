// The warning result log's file. Writers hold an exclusive flock on a lock
// file of their own while they append, so that the check for a torn tail and
// the append are one step (the wait for it is bounded); readers take no lock
// and simply skip a short tail. The lock is not on the log itself: anyone
// who can open a file can flock it, read-only or not, and the log is opened
// by every reader.
#include "gwwarn/warnresultlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "gwwarn/fixedtext.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/processpath.h"
#include "ovapi/sharedaccess.h"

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

constexpr mode_t kSharedMode = 0660;
// A writer holds the lock for one short append; longer means a writer that
// is stopped, whose record O_APPEND still lands whole when it goes on.
constexpr int kLockWaitMs = 2000;

// Opens path with flags, creating it with the shared files' access when it
// is missing (an existing file keeps its own).
int OpenShared(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, kSharedMode);
    if (fd >= 0) {
        ApplySharedFileAccess(fd, kSharedMode);
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // A symbolic link to a file not made yet (the log kept in
        // /var/log/ampwarden/, say): the file is made where it points.
        fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC, kSharedMode);
        if (fd >= 0) {
            ApplySharedFileAccess(fd, kSharedMode);
        }
    }
    return fd;
}

// The writers' lock file: beside the file that path is or names.
std::string LockPath(const std::string& path) {
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target + ".lock";
}

// Opens the writers' lock file: a plain file of root or of this account,
// closed to others. What else lies under its name (a link, a FIFO, a file
// others may open, planted where others may write) is taken back when it may
// be. -1 when no trusted lock file can be had.
int OpenLockFile(const std::string& path) {
    return OpenSharedName(
        path, O_RDONLY,
        {.kind = "lock file", .allowed = kSharedMode, .rootMayOwn = true, .prepare = [](int fd) {
             ApplySharedFileAccess(fd, kSharedMode);
         }});
}

// Takes the writers' lock, waiting at most kLockWaitMs. Returns its file
// (closing it releases the lock), or -1 when it could not be had.
int LockForWriting(const std::string& logPath) {
    int fd = OpenLockFile(LockPath(logPath));
    if (fd < 0) {
        return -1;
    }
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
            close(fd);
            return -1;
        }
        usleep(5000);
    }
}

// Cuts a torn piece off the end, so that the next record starts on a record
// boundary. False when the file cannot be cut.
bool CutTornTail(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    const off_t torn = st.st_size % static_cast<off_t>(CWarnResultLog::kRecordSize);
    return torn == 0 || ftruncate(fd, st.st_size - torn) == 0;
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
    return m_path.empty() ? ProgramFile(kWarnResultLogName) : m_path;
}

void CWarnResultLog::Encode(const Record& record, BYTE* out) {
    PutWord(out, record.result);
    const WORD fields[8] = {record.time.wYear,   record.time.wMonth,       record.time.wDayOfWeek,
                            record.time.wDay,    record.time.wHour,        record.time.wMinute,
                            record.time.wSecond, record.time.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) {
        PutWord(out + kTimeOffset + 2 * i, fields[i]);
    }
    PutFixedText(out + kFromOffset, kFromSize, record.from);
    PutFixedText(out + kTextOffset, kTextSize, record.text);
    PutFixedText(out + kStatusOffset, kStatusSize, record.status);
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
    record.from = GetFixedText(in + kFromOffset, kFromSize);
    record.text = GetFixedText(in + kTextOffset, kTextSize);
    record.status = GetFixedText(in + kStatusOffset, kStatusSize);
    return record;
}

SYSTEMTIME CWarnResultLog::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SYSTEMTIME time = LocalSystemTime(now.tv_sec);
    time.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
    return time;
}

int CWarnResultLog::Append(const Record& record) const {
    BYTE bytes[kRecordSize];
    Encode(record, bytes);
    std::string path = Path();
    int fd = OpenShared(path, O_WRONLY | O_APPEND);
    if (fd < 0) {
        return 0;
    }
    int lock = LockForWriting(path);
    // A write cut short (a full disk) leaves a torn record; every later
    // record would then be read shifted, so the torn piece goes first, with
    // the lock or (a writer stuck holding it) without.
    if (!CutTornTail(fd)) {
        close(fd);
        if (lock >= 0) {
            close(lock);
        }
        return 0;
    }
    bool ok = WriteWhole(fd, bytes, kRecordSize);
    if (!ok) {
        CutTornTail(fd);
    }
    close(fd);
    if (lock >= 0) {
        close(lock);  // releases the lock
    }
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
    int lock = LockForWriting(path);
    int ok = ftruncate(fd, 0) == 0 ? 1 : 0;
    close(fd);
    if (lock >= 0) {
        close(lock);
    }
    return ok;
}
