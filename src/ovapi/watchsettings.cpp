// The shared settings table: 50 entries of 256 bytes (threshold, log path,
// module name) in POSIX shared memory named after the program's file.
//
// The table must vanish with the last process of the program, but a POSIX
// object stays until it is unlinked, and a crashed process never unlinks.
// Liveness is therefore kept by the kernel: each process holds a shared
// open-file-description lock on byte 1 of the object for as long as it has
// the object open (until it exits, however it exits). A process attaching
// takes byte 0 as a mutex and tries an exclusive lock on byte 1; when that
// succeeds no other process of the program is alive, so it clears the table
// (the settings file is read afresh), then downgrades to the shared lock.
// At a normal exit a process drops its shared lock under the mutex and, when
// the exclusive lock is then free, unlinks the name, so that the object lives
// no longer than the processes that use it; one left by a crash is removed
// at the next normal exit of a process of the program. A process that opened
// the name just before that unlink sees, under the mutex, that the name no
// longer leads to its object and opens it again.
// Storing a new entry takes byte 2 as a mutex so that two processes never
// claim the same free entry; lookups read without a lock, which is safe since
// an entry's name is published last and entries never change afterwards.
//
// Another local account can plant an object under the table's name first
// (the name is known): it is taken back when this account may remove it,
// and otherwise this process keeps a table of its own, so that a planted
// object can never silence the log file.
#include "ovapi/watchsettings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/sharedaccess.h"
#include "ovapi/watchlogpath.h"

namespace {

constexpr int kEntries = 50;
constexpr size_t kEntrySize = 256;
constexpr size_t kPathOffset = 4;
constexpr size_t kPathSize = 200;
constexpr size_t kNameOffset = 204;
constexpr size_t kNameSize = 52;
constexpr size_t kTableSize = kEntries * kEntrySize;
constexpr int kDefaultThreshold = 400;
constexpr int kValueBuffer = 200;

constexpr off_t kInitMutexByte = 0;
constexpr off_t kLivenessByte = 1;
constexpr off_t kStoreMutexByte = 2;

// This process's view of the table; set up once and kept until exit.
struct Table {
    std::once_flag once;
    int fd = -1;
    unsigned char* base = nullptr;
    std::string name;
    pid_t owner = 0;  // a forked child shares the lock and must not drop it
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: logging may run at exit
    return *table;
}

constexpr mode_t kTableMode = 0600;
// Opening the table again after the last process unlinked it is tried this
// often.
constexpr int kOpenAttempts = 8;

// Why the shared table could not be had.
enum class Refusal { kNone, kSquatted, kFailed };

// Opens the table under its name: an existing one of this account, or a new
// one. The table names the files that lines are appended to, so one that
// another account made, or may change, is not ours to follow; nor is what is
// no table at all (a link, a directory, a FIFO). Such an object is taken
// back when this account may (root may, in the sticky /dev/shm). Nothing is
// reported: the watch log cannot write about its own table. -1 with *why
// set when no table of ours can be had.
int OpenTable(const std::string& name, Refusal* why) {
    bool squatted = false;
    const int fd = OpenSharedName(SharedMemoryPath(name), O_RDWR,
                                  {.kind = "table",
                                   .allowed = S_IRWXU | S_IRGRP | S_IROTH,
                                   .prepare = [](int fd) { fchmod(fd, kTableMode); }},
                                  &squatted);
    *why = fd >= 0 ? Refusal::kNone : squatted ? Refusal::kSquatted : Refusal::kFailed;
    return fd;
}

// A table of this process alone, for when another account holds the name:
// the module settings then come from the file as usual and are kept for
// this process, and only the sharing with the program's other processes is
// lost, never the log file.
unsigned char* PrivateTable() {
    void* view =
        mmap(nullptr, kTableSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return view == MAP_FAILED ? nullptr : static_cast<unsigned char*>(view);
}

// Whether the name still leads to the object open as fd (an exiting process
// may have unlinked it after it was opened).
bool NameLeadsTo(const std::string& name, int fd) {
    struct stat named {};
    struct stat held {};
    return stat(SharedMemoryPath(name).c_str(), &named) == 0 && fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Run at a normal exit: the last process of the program unlinks the table.
void DetachAtExit() {
    Table& table = TheTable();
    if (table.fd < 0 || table.owner != getpid() ||
        !LockFileByte(table.fd, kInitMutexByte, F_WRLCK, true)) {
        return;
    }
    LockFileByte(table.fd, kLivenessByte, F_UNLCK, false);
    if (LockFileByte(table.fd, kLivenessByte, F_WRLCK, false)) {
        if (NameLeadsTo(table.name, table.fd)) {
            shm_unlink(table.name.c_str());
        }
    } else {
        // Another process of the program still runs and keeps the table.
        LockFileByte(table.fd, kLivenessByte, F_RDLCK, false);
    }
    LockFileByte(table.fd, kInitMutexByte, F_UNLCK, false);
}

// Opens the table and takes the mutex on it, again when an exiting process
// unlinked the name meanwhile. -1 with *why set when no table can be had.
int OpenLockedTable(const std::string& name, Refusal* why) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = OpenTable(name, why);
        if (fd < 0) {
            return -1;
        }
        if (!LockFileByte(fd, kInitMutexByte, F_WRLCK, true)) {
            close(fd);
            *why = Refusal::kFailed;
            return -1;
        }
        if (NameLeadsTo(name, fd)) {
            return fd;
        }
        close(fd);  // unlinked by the last process that ended: open anew
    }
    *why = Refusal::kFailed;
    return -1;
}

unsigned char* Attach() {
    Refusal why = Refusal::kNone;
    const std::string name = CWatchSettings::TableName();
    int fd = OpenLockedTable(name, &why);
    if (fd < 0) {
        return why == Refusal::kSquatted ? PrivateTable() : nullptr;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_size < static_cast<off_t>(kTableSize)) {
        ok = ftruncate(fd, kTableSize) == 0;
    }
    void* view =
        ok ? mmap(nullptr, kTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (view != MAP_FAILED) {
        if (LockFileByte(fd, kLivenessByte, F_WRLCK, false)) {
            // Nobody else of this program runs: whatever the object holds
            // is left from processes that have ended.
            std::memset(view, 0, kTableSize);
        }
        if (!LockFileByte(fd, kLivenessByte, F_RDLCK, true)) {
            munmap(view, kTableSize);
            view = MAP_FAILED;
        }
    }
    LockFileByte(fd, kInitMutexByte, F_UNLCK, false);
    if (view == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    TheTable().fd = fd;
    TheTable().name = name;
    TheTable().owner = getpid();
    std::atexit(DetachAtExit);
    return static_cast<unsigned char*>(view);
}

unsigned char* Entry(unsigned char* base, int i) {
    return base + static_cast<size_t>(i) * kEntrySize;
}

bool IsFree(const unsigned char* entry) {
    return __atomic_load_n(entry + kNameOffset, __ATOMIC_ACQUIRE) == 0;
}

bool NameIs(const unsigned char* entry, const std::string& module) {
    if (IsFree(entry)) {
        return false;
    }
    const char* name = reinterpret_cast<const char*>(entry + kNameOffset);
    return strnlen(name, kNameSize) == module.size() &&
           std::memcmp(name, module.data(), module.size()) == 0;
}

void ReadEntry(const unsigned char* entry, int* threshold, std::string* file) {
    std::int32_t value;
    std::memcpy(&value, entry, sizeof(value));
    *threshold = value;
    const char* path = reinterpret_cast<const char*>(entry + kPathOffset);
    file->assign(path, strnlen(path, kPathSize - 1));
}

int FindEntry(unsigned char* base, const std::string& module) {
    for (int i = 0; i < kEntries; ++i) {
        if (NameIs(Entry(base, i), module)) {
            return i;
        }
    }
    return -1;
}

// Writes the entry; the name's first byte goes last, which publishes it.
void StoreEntry(unsigned char* entry, const std::string& module, int threshold,
                const std::string& file) {
    std::int32_t value = threshold;
    std::memcpy(entry, &value, sizeof(value));
    std::memset(entry + kPathOffset, 0, kPathSize);
    std::memcpy(entry + kPathOffset, file.data(), std::min(file.size(), kPathSize - 1));
    std::memset(entry + kNameOffset + 1, 0, kNameSize - 1);
    std::memcpy(entry + kNameOffset + 1, module.data() + 1, module.size() - 1);
    __atomic_store_n(entry + kNameOffset, static_cast<unsigned char>(module[0]), __ATOMIC_RELEASE);
}

}  // namespace

std::string CWatchSettings::TableName() {
    std::string name = "/";
    if (const char* ns = std::getenv("AMPWARDEN_NAMESPACE"); ns != nullptr) {
        name += ns;
    }
    char exe[4096];
    if (GetProcessExeName(exe, sizeof(exe)) < 0) {
        exe[0] = '\0';
    }
    name += "OvDebug_";
    name += exe;
    // A shared-memory name has no '/' past its first character.
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] == '/') {
            name[i] = '_';
        }
    }
    return name;
}

void CWatchSettings::ReadFile(const std::string& module, int* threshold, std::string* file,
                              std::string* refused) {
    *threshold = kDefaultThreshold;
    file->clear();
    if (refused != nullptr) {
        refused->clear();
    }
    std::string dir = ProgramDirectory();
    if (dir.empty()) {
        return;
    }
    std::string ini = dir + ProgramBaseName() + "_OvDebug.ini";
    char value[kValueBuffer];
    if (OvGetProfileString(module.c_str(), "LEVEL", "", value, sizeof(value), ini.c_str()) > 0) {
        *threshold = std::atoi(value);
    }
    OvGetProfileString(module.c_str(), "FILE_NAME", "", value, sizeof(value), ini.c_str());
    if (value[0] == '\0') {
        return;
    }
    std::string why;
    if (!CheckWatchLogPath(value, file, &why)) {
        // Said once per module and process, also for a module that the full
        // table makes read the file again at every message. Called under
        // the log lock.
        static auto* told = new std::set<std::string>;  // never destroyed: logging may run at exit
        if (refused != nullptr && told->insert(module).second) {
            *refused = "FILE_NAME " + std::string(value) + " refused: " + why;
        }
        file->clear();
    }
}

bool CWatchSettings::Find(const std::string& module, int* threshold, std::string* file,
                          bool* stored, std::string* refused) {
    if (refused != nullptr) {
        refused->clear();
    }
    bool held = false;
    if (stored == nullptr) {
        stored = &held;
    }
    *stored = false;
    Table& table = TheTable();
    std::call_once(table.once, [&table] { table.base = Attach(); });
    unsigned char* base = table.base;
    if (base == nullptr) {
        return false;
    }
    if (int i = FindEntry(base, module); i >= 0) {
        ReadEntry(Entry(base, i), threshold, file);
        *stored = true;
        return true;
    }
    ReadFile(module, threshold, file, refused);
    // An empty name marks a free entry, and a longer name than the field
    // holds could never match again: such modules are read every time.
    if (module.empty() || module.size() >= kNameSize) {
        return true;
    }
    // A private table has no other process to share it with; within the
    // process the watch log's own lock already serialises this.
    const bool shared = table.fd >= 0;
    if (shared && !LockFileByte(table.fd, kStoreMutexByte, F_WRLCK, true)) {
        return true;
    }
    if (int i = FindEntry(base, module); i >= 0) {
        // Another process stored it meanwhile: its copy is the table's.
        ReadEntry(Entry(base, i), threshold, file);
        *stored = true;
    } else {
        for (int j = 0; j < kEntries; ++j) {
            if (IsFree(Entry(base, j))) {
                StoreEntry(Entry(base, j), module, *threshold, *file);
                *stored = true;
                break;
            }
        }
    }
    if (shared) {
        LockFileByte(table.fd, kStoreMutexByte, F_UNLCK, false);
    }
    return true;
}
