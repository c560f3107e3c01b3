// CChannelSegment: the shared memory of one channel.
#include "ovmsgeng/channelsegment.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ovapi/sharedaccess.h"
#include "ovmsgeng/enginelog.h"
#include "ovmsgeng/segmentname.h"

using namespace ovmsgeng;

namespace {

constexpr int kInitWaitMs = 2000;
constexpr int kOpenAttempts = 8;
// Sequence numbers from here on are damage, not use: 2^62 groups take
// thousands of years to send, and a count near 2^64 would wrap.
constexpr std::uint64_t kSeqLimit = 1ull << 62;
// Lock-free reads of a slot that a writer is changing: tries before the
// item is left out.
constexpr int kSlotReadTries = 64;
// Byte-range locks on the segment's file: byte 0 serialises initialisation,
// joining and the last member's removal; every member holds a shared lock on
// byte 1 for as long as it is joined, so a leaver that can lock it
// exclusively knows it is the last.
constexpr off_t kInitByte = 0;
constexpr off_t kMemberByte = 1;
// The ring's bytes in parts: a process keeps the part it reads or writes and
// the one before mapped, and lets go of the others (ReleaseRingBehind).
constexpr std::uint32_t kRingPartBytes = 128u << 10;
static_assert(kRingBytes % kRingPartBytes == 0 && kRingBytes / kRingPartBytes >= 4);
static_assert(kRingPartBytes % 4096 == 0, "parts are whole pages");

bool RangeLockWithin(int fd, off_t byte, short type, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!LockFileByte(fd, byte, type, false)) {
        if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Mode 0660 with the group "ampwarden" when the group exists, else 0600; set
// after creation so that the umask does not matter.
void ApplyAccess(int fd, const std::string& name) {
    gid_t gid = 0;
    if (FindAccessGroup(&gid)) {
        if (fchown(fd, static_cast<uid_t>(-1), gid) == 0 && fchmod(fd, 0660) == 0) {
            return;
        }
        Log(kWatchWarning, "channel %s: cannot give it to group %s (%s); keeping mode 0600",
            name.c_str(), AccessGroupName(), std::strerror(errno));
    }
    if (fchmod(fd, 0600) != 0) {
        Log(kWatchWarning, "channel %s: fchmod: %s", name.c_str(), std::strerror(errno));
    }
}

// Whether a segment found under the channel's name can only have been made
// and changed by those allowed on the channel. Anyone can create a name in
// /dev/shm first; a member that joined such an object would share its
// settings and commands with whoever made it. Trusted: a regular file that
// grants nothing to others and belongs to root, to this user, or to the
// group "ampwarden" (only its members and root can give a file to it).
bool Trusted(const struct stat& st) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0007) != 0) {
        return false;
    }
    if (st.st_uid == 0 || st.st_uid == geteuid()) {
        return true;
    }
    gid_t gid = 0;
    return FindAccessGroup(&gid) && st.st_gid == gid;
}

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value,
           const struct timespec* timeout, std::uint32_t bits = FUTEX_BITSET_MATCH_ANY) {
    // Shared (not private) futex operations: the word lives in memory that
    // other processes map at other addresses.
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr,
                   bits);
}

// A member's bit of the wake mask: a leaving member wakes its own engine
// thread without waking every other member of the channel.
std::uint32_t MemberBit(std::uint32_t member) {
    return 1u << (member % 32);
}

// The thread that holds a robust mutex: the kernel's robust-futex protocol
// keeps the owner's thread id in the futex word (0 when free).
pid_t MutexOwner(pthread_mutex_t* mutex) {
    int word = __atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED);
    return static_cast<pid_t>(static_cast<unsigned>(word) & FUTEX_TID_MASK);
}

// "process 1234 (name)" for a thread id, as far as /proc tells.
std::string DescribeThread(pid_t tid) {
    std::string pid = std::to_string(tid), name;
    char buffer[512];
    std::string task = "/proc/" + std::to_string(tid);
    if (FILE* status = std::fopen((task + "/status").c_str(), "re")) {
        while (std::fgets(buffer, sizeof buffer, status) != nullptr) {
            if (std::strncmp(buffer, "Name:", 5) == 0) {
                name = buffer + 5;
            } else if (std::strncmp(buffer, "Tgid:", 5) == 0) {
                pid = std::to_string(std::atoi(buffer + 5));
            }
        }
        std::fclose(status);
    }
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t\n") + 1);
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
}

const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "file";
        case S_IFDIR:
            return "directory";
        case S_IFLNK:
            return "symbolic link";
        case S_IFIFO:
            return "named pipe";
        case S_IFSOCK:
            return "socket";
        case S_IFCHR:
            return "character device";
        case S_IFBLK:
            return "block device";
        default:
            return "object";
    }
}

// Whether no member holds the channel: every member keeps a shared lock on
// kMemberByte while it is joined, and the kernel drops it with the member's
// process however that ends, so a stopped member counts and a killed one
// does not.
bool NoMembers(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMemberByte;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
}

// The ids of one family are consecutive (the settings 1024-1557, the status
// items): from the slot of its low bits, a family fills neighbouring slots,
// and a reader of the store touches as few pages as the items need.
std::uint32_t Hash(UINT id) {
    return id & (kStoreSlots - 1);
}

constexpr std::uint64_t SlotBit(std::uint32_t slot) {
    return std::uint64_t{1} << (slot % 64);
}

bool Overlaps(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
    return a < b + bLength && b < a + aLength;
}

bool EntryFits(const RingEntry& e) {
    return e.length <= kMaxGroupBytes && e.offset <= kRingBytes &&
           e.length <= kRingBytes - e.offset;
}

}  // namespace

// Holds the channel's mutex with thread cancellation held off (a cancelled
// holder would leave the channel to the repair path for no reason), repairs
// what a holder that died left behind, and checks the counters before the
// caller uses them. The wait is bounded: a process stopped or hung while it
// holds the mutex must not stop every other member with it.
class CChannelSegment::CLock {
public:
    explicit CLock(CChannelSegment& segment) : m_segment(segment) {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_cancelState);
        pthread_mutex_t* mutex = &segment.m_pLayout->header.mutex;
        int rc = pthread_mutex_trylock(mutex);
        if (rc == EBUSY) {
            pid_t owner = MutexOwner(mutex);
            if (owner != 0 && owner == segment.m_wedgedBy.load()) {
                // Still held by the one that outlasted the last wait.
                m_holder = owner;
                m_again = true;
                rc = ETIMEDOUT;
            } else {
                struct timespec deadline {};
                clock_gettime(CLOCK_MONOTONIC, &deadline);
                deadline.tv_sec += kLockWaitMs / 1000;
                deadline.tv_nsec += static_cast<long>(kLockWaitMs % 1000) * 1000000L;
                if (deadline.tv_nsec >= 1000000000L) {
                    deadline.tv_sec += 1;
                    deadline.tv_nsec -= 1000000000L;
                }
                rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
                if (rc == ETIMEDOUT) {
                    m_holder = MutexOwner(mutex);
                    segment.m_wedgedBy.store(m_holder);
                }
            }
        }
        if (rc == EOWNERDEAD) {
            segment.Repair();
            pthread_mutex_consistent(mutex);
            m_repaired = true;
            rc = 0;
        }
        if (rc == 0) {
            m_freed = segment.m_wedgedBy.exchange(0) != 0;
            m_damage = segment.CheckHeader();
        }
        m_error = rc;
        m_held = rc == 0;
    }
    ~CLock() {
        if (m_held) {
            pthread_mutex_unlock(&m_segment.m_pLayout->header.mutex);
        }
        pthread_setcancelstate(m_cancelState, nullptr);
        const char* name = m_segment.m_name.c_str();
        if (m_repaired) {
            Log(kWatchWarning, "channel %s: a member died while changing it; repaired", name);
        }
        if (!m_damage.empty()) {
            Log(kWatchError, "channel %s: counters out of range (%s); repaired", name,
                m_damage.c_str());
        }
        if (m_freed) {
            Log(kWatchWarning, "channel %s: its lock is free again", name);
        }
        if (!m_held && m_error != ETIMEDOUT) {
            Log(kWatchError, "channel %s: cannot lock: %s", name, std::strerror(m_error));
        }
    }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    explicit operator bool() const { return m_held; }
    // Another process held the mutex past the bound (or still holds it).
    bool TimedOut() const { return m_error == ETIMEDOUT; }
    // The same holder as at the last timed-out wait: already reported once.
    bool Again() const { return m_again; }
    // Who held it, for the caller's report.
    std::string Holder() const {
        return m_holder == 0 ? std::string("another process") : DescribeThread(m_holder);
    }

private:
    CChannelSegment& m_segment;
    int m_cancelState = PTHREAD_CANCEL_ENABLE;
    int m_error = 0;
    pid_t m_holder = 0;
    bool m_held = false;
    bool m_repaired = false;
    bool m_again = false;
    bool m_freed = false;
    std::string m_damage;
};

CChannelSegment::~CChannelSegment() {
    Close();
}

bool CChannelSegment::Open(const char* channel) {
    Close();
    m_name = OvLMsgSegmentName(channel);
    // glibc keeps shared-memory objects as files in /dev/shm; opening the
    // file directly lets the name be examined for what stands there.
    m_path = "/dev/shm" + m_name;
    const char* name = m_name.c_str();
    const char* path = m_path.c_str();
    // No symbolic link is followed, and opening a named pipe does not block.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = open(path, kFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ApplyAccess(fd, m_name);
        } else if (errno == EEXIST) {
            fd = open(path, kFlags);
            if (fd < 0 && errno == ENOENT) {
                continue;  // the last member removed it meanwhile
            }
        }
        struct stat st {};
        if (fd < 0) {
            int error = errno;
            // A link, a directory or a socket cannot be opened as the channel.
            if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
                if (TakeBack(st)) {
                    continue;
                }
                return false;
            }
            Log(kWatchError, "channel %s: cannot open: %s", name, std::strerror(error));
            return false;
        }
        if (fstat(fd, &st) != 0) {
            Log(kWatchError, "channel %s: fstat: %s", name, std::strerror(errno));
            close(fd);
            return false;
        }
        if (!Trusted(st)) {
            // Judged before anything in it is waited on: a lock that its
            // maker holds would otherwise keep every member off the channel.
            close(fd);
            if (TakeBack(st)) {
                continue;
            }
            return false;
        }
        Attach result = AttachTo(fd);
        if (result == Attach::kJoined) {
            m_fd = fd;
            return true;
        }
        close(fd);
        if (result == Attach::kRefused) {
            return false;
        }
    }
    Log(kWatchError, "channel %s: removed and created again while joining; giving up", name);
    return false;
}

// Anyone may create a name in /dev/shm first. Root owns the machine-wide
// name: it puts an object of its own in the place of whatever another user
// put there, in one step, so that no user can keep the service off its
// channel, not even one that creates the name again as soon as it is free;
// anyone else stays out. true when the name is worth trying again.
bool CChannelSegment::TakeBack(const struct stat& squatter) {
    const char* name = m_name.c_str();
    const char* path = m_path.c_str();
    Log(kWatchError, "channel %s: a %s of uid %u, group %u, mode %04o, stands under its name", name,
        KindOf(squatter.st_mode), static_cast<unsigned>(squatter.st_uid),
        static_cast<unsigned>(squatter.st_gid), static_cast<unsigned>(squatter.st_mode & 07777));
    if (geteuid() != 0) {
        Log(kWatchError, "channel %s: refused", name);
        return false;
    }
    struct stat now {};
    if (lstat(path, &now) != 0) {
        return errno == ENOENT;
    }
    if (now.st_dev != squatter.st_dev || now.st_ino != squatter.st_ino) {
        return true;  // replaced meanwhile: look at it afresh
    }
    // The new object gets a name nobody can guess, and its access, before
    // it trades places with the planted one.
    std::string fresh;
    int fd = -1;
    for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
        std::uint64_t nonce = 0;
        if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) {
            nonce = static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".new.%d.%016llx", static_cast<int>(getpid()),
                      static_cast<unsigned long long>(nonce));
        fresh = m_path + suffix;
        fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        Log(kWatchError, "channel %s: cannot make an object to take its place: %s", name,
            std::strerror(errno));
        return false;
    }
    ApplyAccess(fd, m_name);
    close(fd);
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path, RENAME_EXCHANGE) != 0) {
        Log(kWatchError, "channel %s: cannot take its place: %s", name, std::strerror(errno));
        unlink(fresh.c_str());
        return false;
    }
    // What stood under the name now stands under the fresh one.
    struct stat old {};
    int rc = lstat(fresh.c_str(), &old);
    if (rc == 0) {
        rc = S_ISDIR(old.st_mode) ? rmdir(fresh.c_str()) : unlink(fresh.c_str());
        if (rc != 0 && S_ISDIR(old.st_mode) && (errno == ENOTEMPTY || errno == EEXIST)) {
            // Its contents are the other user's: moved aside whole, not deleted.
            std::string aside = m_path + ".squatted." + std::to_string(getpid()) + "." +
                                std::to_string(static_cast<unsigned long>(old.st_ino));
            rc = rename(fresh.c_str(), aside.c_str());
            if (rc == 0) {
                Log(kWatchWarning, "channel %s: moved that directory to %s", name, aside.c_str());
            }
        }
        if (rc != 0) {
            Log(kWatchWarning, "channel %s: cannot remove what stood under its name from %s: %s",
                name, fresh.c_str(), std::strerror(errno));
        }
    }
    Log(kWatchWarning, "channel %s: put a new channel in its place", name);
    return true;
}

CChannelSegment::Attach CChannelSegment::AttachTo(int fd) {
    const char* name = m_name.c_str();
    if (!RangeLockWithin(fd, kInitByte, F_WRLCK, kInitWaitMs)) {
        Log(kWatchError, "channel %s: its creator did not finish within %d ms", name, kInitWaitMs);
        return Attach::kRefused;
    }
    auto refuse = [&](Attach how) {
        if (m_pLayout != nullptr) {
            munmap(m_pLayout, sizeof(ChannelLayout));
            m_pLayout = nullptr;
        }
        LockFileByte(fd, kInitByte, F_UNLCK, false);
        return how;
    };
    if (!SameObject(fd)) {
        return refuse(Attach::kRetry);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        Log(kWatchError, "channel %s: fstat: %s", name, std::strerror(errno));
        return refuse(Attach::kRefused);
    }
    if (!Trusted(st)) {
        Log(kWatchError,
            "channel %s: made by uid %u, group %u, mode %04o, not by the channel's users", name,
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
            static_cast<unsigned>(st.st_mode & 07777));
        if (geteuid() == 0 && SameObject(fd) && shm_unlink(name) == 0) {
            Log(kWatchWarning, "channel %s: removed it and creating the channel afresh", name);
            return refuse(Attach::kRetry);
        }
        Log(kWatchError, "channel %s: refused", name);
        return refuse(Attach::kRefused);
    }
    bool fresh = st.st_size == 0;
    // Members that all ended without leaving (killed, crashed) left their
    // latest values behind: a restarted service must not find a crisis that
    // is over, so such a channel starts empty, whatever build left it.
    bool abandoned = !fresh && NoMembers(fd);
    bool ourSize = static_cast<std::size_t>(st.st_size) == sizeof(ChannelLayout);
    if (!fresh && !ourSize && !abandoned) {
        // Only the size is known of a foreign object: nothing else is read.
        Log(kWatchError, "channel %s: has another layout (%lld bytes, expected %zu); refused", name,
            static_cast<long long>(st.st_size), sizeof(ChannelLayout));
        return refuse(Attach::kRefused);
    }
    if ((fresh || !ourSize) && ftruncate(fd, sizeof(ChannelLayout)) != 0) {
        Log(kWatchError, "channel %s: cannot size it: %s", name, std::strerror(errno));
        if (fresh) {
            shm_unlink(name);
        }
        return refuse(Attach::kRefused);
    }
    void* p = mmap(nullptr, sizeof(ChannelLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        Log(kWatchError, "channel %s: mmap: %s", name, std::strerror(errno));
        return refuse(Attach::kRefused);
    }
    m_pLayout = static_cast<ChannelLayout*>(p);
    std::uint64_t magic = m_pLayout->header.magic.load(std::memory_order_acquire);
    if (magic == 0 || abandoned) {
        if (magic != 0) {
            Log(kWatchWarning, "channel %s: every member ended without leaving it; it starts empty",
                name);
        }
        // New, left behind, or its creator died before it published the
        // magic; byte 0 keeps anyone else from initialising it at the same
        // time.
        if (!Initialise(fd, !fresh)) {
            return refuse(Attach::kRefused);
        }
    } else if (!Validate()) {
        return refuse(Attach::kRefused);
    }
    if (!LockFileByte(fd, kMemberByte, F_RDLCK, true) || !SameObject(fd)) {
        return refuse(Attach::kRetry);
    }
    LockFileByte(fd, kInitByte, F_UNLCK, false);
    return Attach::kJoined;
}

bool CChannelSegment::Initialise(int fd, bool wasUsed) {
    ChannelHeader& h = m_pLayout->header;
    if (wasUsed) {
        std::memset(static_cast<void*>(&h), 0, sizeof h);
        // Freeing the ring's descriptors and the store zeroes them without
        // touching (and so keeping in this process) every page of them.
        const BYTE* base = reinterpret_cast<const BYTE*>(m_pLayout);
        const off_t from = reinterpret_cast<const BYTE*>(m_pLayout->ring) - base;
        const off_t length = reinterpret_cast<const BYTE*>(m_pLayout->data) - base - from;
        if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, length) != 0) {
            std::memset(static_cast<void*>(m_pLayout->ring), 0, sizeof m_pLayout->ring);
            std::memset(static_cast<void*>(m_pLayout->store), 0, sizeof m_pLayout->store);
        }
    }
    h.layoutVersion = kLayoutVersion;
    h.headerBytes = sizeof(ChannelHeader);
    h.totalBytes = sizeof(ChannelLayout);
    h.storeSlots = kStoreSlots;
    h.slotDataBytes = kSlotDataBytes;
    h.ringEntries = kRingEntries;
    h.ringBytes = kRingBytes;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int rc = pthread_mutex_init(&h.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        Log(kWatchError, "channel %s: cannot set up its mutex: %s", m_name.c_str(),
            std::strerror(rc));
        return false;
    }
    h.published.store(0);
    h.oldest.store(1);
    h.pending.store(0);
    h.writeOffset.store(0);
    h.storeUsed.store(0);
    h.nextMember.store(1);
    h.magic.store(kMagic, std::memory_order_release);
    return true;
}

bool CChannelSegment::Validate() {
    const ChannelHeader& h = m_pLayout->header;
    std::uint64_t magic = h.magic.load(std::memory_order_acquire);
    if (magic != kMagic || h.layoutVersion != kLayoutVersion ||
        h.headerBytes != sizeof(ChannelHeader) || h.totalBytes != sizeof(ChannelLayout) ||
        h.storeSlots != kStoreSlots || h.slotDataBytes != kSlotDataBytes ||
        h.ringEntries != kRingEntries || h.ringBytes != kRingBytes) {
        Log(kWatchError,
            "channel %s: has another layout (magic %#llx, version %u, expected %#llx, %u); refused",
            m_name.c_str(), static_cast<unsigned long long>(magic), h.layoutVersion,
            static_cast<unsigned long long>(kMagic), kLayoutVersion);
        return false;
    }
    return true;
}

std::shared_ptr<CChannelSegment> CChannelSegment::Share(const char* channel) {
    // Views by segment name, with the process that opened them: a child
    // forked from a member shares its parent's open file, and with it the
    // member lock, so it opens a view of its own.
    struct View {
        pid_t pid;
        std::weak_ptr<CChannelSegment> segment;
    };
    static std::mutex* lock = new std::mutex;  // never destroyed: members may leave at exit
    static auto* views = new std::map<std::string, View>;
    const std::string name = OvLMsgSegmentName(channel);
    std::lock_guard<std::mutex> guard(*lock);
    auto found = views->find(name);
    if (found != views->end() && found->second.pid == getpid()) {
        if (std::shared_ptr<CChannelSegment> view = found->second.segment.lock()) {
            if (view->StillShared()) {
                return view;
            }
        }
    }
    auto view = std::make_shared<CChannelSegment>();
    if (!view->Open(channel)) {
        return nullptr;
    }
    (*views)[name] = View{getpid(), view};
    return view;
}

bool CChannelSegment::StillShared() const {
    if (m_pLayout == nullptr || m_fd < 0 || !SameObject(m_fd)) {
        return false;
    }
    const ChannelHeader& h = m_pLayout->header;
    return h.magic.load(std::memory_order_acquire) == kMagic && h.layoutVersion == kLayoutVersion;
}

bool CChannelSegment::SameObject(int fd) const {
    struct stat byName {
    }, byFd{};
    return lstat(m_path.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

void CChannelSegment::Close() {
    if (m_pLayout != nullptr) {
        munmap(m_pLayout, sizeof(ChannelLayout));
        m_pLayout = nullptr;
    }
    if (m_fd < 0) {
        return;
    }
    if (RangeLockWithin(m_fd, kInitByte, F_WRLCK, kInitWaitMs) &&
        LockFileByte(m_fd, kMemberByte, F_WRLCK, false) && SameObject(m_fd)) {
        shm_unlink(m_name.c_str());
    }
    close(m_fd);  // drops every lock of this open file
    m_fd = -1;
}

std::uint32_t CChannelSegment::NewMember() {
    std::uint32_t id = m_pLayout->header.nextMember.fetch_add(1);
    return id == 0 ? m_pLayout->header.nextMember.fetch_add(1) : id;
}

std::uint64_t CChannelSegment::Published() const {
    return m_pLayout->header.published.load(std::memory_order_acquire);
}

std::uint32_t CChannelSegment::Repairs() const {
    return m_pLayout->header.repairs.load();
}

int CChannelSegment::FindSlot(UINT id, bool* found) const {
    const StoreSlot* store = m_pLayout->store;
    std::uint32_t start = Hash(id);
    for (std::uint32_t n = 0; n < kStoreSlots; ++n) {
        std::uint32_t i = (start + n) & (kStoreSlots - 1);
        if (!SlotUsed(i)) {
            *found = false;
            return static_cast<int>(i);
        }
        if (store[i].id == id) {
            *found = true;
            return static_cast<int>(i);
        }
    }
    *found = false;
    return -1;
}

bool CChannelSegment::RoomFor(const COvfDataGroup& group) const {
    thread_local std::vector<UINT> fresh;
    fresh.clear();
    for (int i = 0; i < group.GetSize(); ++i) {
        bool found = false;
        if (FindSlot(group.GetID(i), &found) < 0 || !found) {
            fresh.push_back(group.GetID(i));
        }
    }
    if (fresh.empty()) {
        return true;
    }
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    return m_pLayout->header.storeUsed.load() + fresh.size() <= kStoreSlots;
}

void CChannelSegment::ApplyToStore(const COvfDataGroup& group) {
    thread_local std::vector<BYTE> item;
    ChannelHeader& h = m_pLayout->header;
    for (int i = 0; i < group.GetSize(); ++i) {
        const COvfData& data = group.GetAt(i);
        bool found = false;
        int index = FindSlot(data.m_nID, &found);
        if (index < 0) {
            continue;  // RoomFor ruled this out
        }
        item.clear();
        data.Encode(item);
        StoreSlot& slot = m_pLayout->store[index];
        // Odd while it changes, for readers that cannot get the mutex.
        std::uint32_t version = slot.version.load(std::memory_order_relaxed) | 1u;
        slot.version.store(version, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(slot.data, item.data(), item.size());
        slot.length = static_cast<std::uint32_t>(item.size());
        slot.id = data.m_nID;
        slot.version.store(version + 1, std::memory_order_release);
        if (!found) {
            // In use only once it is whole: a reader finds the slot by its bit.
            h.storeBits[index / 64].fetch_or(SlotBit(index), std::memory_order_release);
            h.storeUsed.fetch_add(1);
        }
    }
}

int CChannelSegment::Append(const COvfDataGroup& group, std::uint32_t member, UINT flags,
                            std::uint64_t* seq) {
    if (m_pLayout == nullptr) {
        return 0;
    }
    for (int i = 0; i < group.GetSize(); ++i) {
        std::size_t size = group.GetAt(i).PayloadSize();
        if (size > kMaxValueBytes) {
            Log(kWatchWarning, "channel %s: item %u holds %zu bytes, more than %u; group refused",
                m_name.c_str(), group.GetID(i), size, kMaxValueBytes);
            return 0;
        }
    }
    thread_local std::vector<BYTE> bytes;
    bytes.clear();
    group.Encode(bytes);
    if (bytes.size() > kMaxGroupBytes) {
        Log(kWatchWarning, "channel %s: group of %zu bytes, more than %u; refused", m_name.c_str(),
            bytes.size(), kMaxGroupBytes);
        return 0;
    }
    bool full = false;
    {
        CLock lock(*this);
        if (!lock) {
            if (lock.TimedOut()) {
                Log(kWatchError,
                    "channel %s: %s holds its lock for more than %d ms; a group of %d items "
                    "is lost",
                    m_name.c_str(), lock.Holder().c_str(), kLockWaitMs, group.GetSize());
            }
            return 0;
        }
        full = !RoomFor(group);
        if (full && CountUsed() != m_pLayout->header.storeUsed.load()) {
            m_pLayout->header.storeUsed.store(CountUsed());  // a count gone wrong
            full = !RoomFor(group);
        }
        if (!full) {
            std::uint64_t published = Publish(group, bytes, member, flags);
            if (seq != nullptr) {
                *seq = published;
            }
        }
    }
    if (full) {
        Log(kWatchWarning, "channel %s: the store holds %u ids, no room for new ones; refused",
            m_name.c_str(), kStoreSlots);
        return 0;
    }
    WakeAll();
    return 1;
}

std::uint64_t CChannelSegment::Publish(const COvfDataGroup& group, const std::vector<BYTE>& bytes,
                                       std::uint32_t member, UINT flags) {
    // CheckHeader has put every counter in range: writeOffset within the
    // ring, published below kSeqLimit, at most kRingEntries groups kept.
    ChannelHeader& h = m_pLayout->header;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    const std::uint64_t published = h.published.load(std::memory_order_relaxed);
    const std::uint64_t seq = published + 1;
    const std::uint32_t end = h.writeOffset.load(std::memory_order_relaxed);
    const bool wrapped = end + length > kRingBytes;
    const std::uint32_t offset = wrapped ? 0 : end;
    // Drop, oldest first, every group whose bytes or descriptor this one
    // reuses; when it wraps, the groups it skips at the end are older than
    // those it overwrites and go first. A damaged descriptor goes too: where
    // its bytes lie is not known.
    std::uint64_t oldest = h.oldest.load(std::memory_order_relaxed);
    for (std::uint32_t n = 0; oldest <= published && n <= kRingEntries; ++n) {
        const RingEntry& e = m_pLayout->ring[oldest % kRingEntries];
        bool drop = seq - oldest >= kRingEntries || e.seq != oldest || !EntryFits(e) ||
                    (wrapped && e.offset >= end) || Overlaps(e.offset, e.length, offset, length);
        if (!drop) {
            break;
        }
        ++oldest;
    }
    h.oldest.store(oldest, std::memory_order_relaxed);
    // Readers copy without the lock: "oldest" must be visible before any of
    // the bytes it gives up are overwritten.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(m_pLayout->data + offset, bytes.data(), length);
    RingEntry& e = m_pLayout->ring[seq % kRingEntries];
    e.seq = seq;
    e.offset = offset;
    e.length = length;
    e.member = member;
    e.flags = flags;
    e.pid = static_cast<std::uint32_t>(getpid());
    // From here on the group is complete in the ring: a sender that dies
    // leaves it pending, and the repair applies and publishes it.
    h.pending.store(seq, std::memory_order_release);
    ApplyToStore(group);
    h.writeOffset.store(offset + length, std::memory_order_release);
    h.published.store(seq, std::memory_order_release);
    h.pending.store(0, std::memory_order_release);
    ReleaseRingBehind(offset + length);
    return seq;
}

void CChannelSegment::ReleaseRingBehind(std::uint32_t offset) {
    // Every page of the ring a process has read or written stays mapped in
    // it, and counts in its memory, until it lets go: left alone, a service
    // that has seen the ring go round once holds all of it. Letting go costs
    // nothing but a fault should the page be read again: the bytes stay in
    // the channel.
    constexpr std::uint32_t kParts = kRingBytes / kRingPartBytes;
    const std::uint32_t part = std::min(offset, kRingBytes - 1) / kRingPartBytes;
    const std::uint32_t before = m_ringPart.exchange(part, std::memory_order_relaxed);
    if (before == part || m_pLayout == nullptr) {
        return;
    }
    // Kept: this part and the one before it. Released: the parts after this
    // one up to the end, and from the start up to the one before, round the
    // ring.
    const std::uint32_t keepFrom = (part + kParts - 1) % kParts;
    BYTE* data = m_pLayout->data;
    auto release = [data](std::uint32_t from, std::uint32_t to) {
        if (to > from) {
            madvise(data + static_cast<std::size_t>(from) * kRingPartBytes,
                    static_cast<std::size_t>(to - from) * kRingPartBytes, MADV_DONTNEED);
        }
    };
    if (keepFrom < part) {
        release(0, keepFrom);
        release(part + 1, kParts);
    } else {  // part 0: the part before it is the last
        release(part + 1, keepFrom);
    }
}

void CChannelSegment::RepairPending() {
    ChannelHeader& h = m_pLayout->header;
    std::uint64_t published = h.published.load();
    std::uint64_t pending = h.pending.load();
    if (pending != 0 && pending == published + 1 && pending < kSeqLimit) {
        const RingEntry& e = m_pLayout->ring[pending % kRingEntries];
        COvfDataGroup group;
        if (e.seq == pending && EntryFits(e) &&
            group.Decode(m_pLayout->data + e.offset, e.length)) {
            ApplyToStore(group);
            h.writeOffset.store(e.offset + e.length);
            h.published.store(pending, std::memory_order_release);
        }
    }
    h.pending.store(0);
}

void CChannelSegment::Repair() {
    RepairPending();
    // A writer that died inside a slot left its version odd; the pending
    // group, applied again above, rewrote that slot whole where it could.
    // A slot not yet in use is written afresh by the next writer that takes it.
    ForEachUsedSlot([](std::uint32_t, StoreSlot& slot) {
        std::uint32_t version = slot.version.load();
        if ((version & 1u) != 0) {
            slot.version.store(version + 1);
        }
    });
    m_pLayout->header.storeUsed.store(CountUsed());
    m_pLayout->header.repairs.fetch_add(1);
    // Members sleeping on a group that the dead sender never announced.
    m_pLayout->header.wake.fetch_add(1);
}

std::uint32_t CChannelSegment::CountUsed() const {
    std::uint32_t used = 0;
    for (const auto& word : m_pLayout->header.storeBits) {
        used += static_cast<std::uint32_t>(std::popcount(word.load(std::memory_order_acquire)));
    }
    return used;
}

bool CChannelSegment::SlotUsed(std::uint32_t slot) const {
    const std::uint64_t word =
        m_pLayout->header.storeBits[slot / 64].load(std::memory_order_acquire);
    return (word & SlotBit(slot)) != 0;
}

template <typename Visit>
void CChannelSegment::ForEachUsedSlot(Visit visit) const {
    for (std::uint32_t w = 0; w < kStoreSlots / 64; ++w) {
        std::uint64_t word = m_pLayout->header.storeBits[w].load(std::memory_order_acquire);
        while (word != 0) {
            const std::uint32_t slot = w * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
            word &= word - 1;
            visit(slot, m_pLayout->store[slot]);
        }
    }
}

void CChannelSegment::ResetRing(std::uint64_t published) {
    ChannelHeader& h = m_pLayout->header;
    h.published.store(published, std::memory_order_release);
    h.oldest.store(published + 1);
    h.writeOffset.store(0);
    h.pending.store(0);
}

std::string CChannelSegment::CheckHeader() {
    // Members trust each other's code, not each other's memory: a stray
    // write or a member of a broken build must not make a sender write past
    // the mapping or loop for ever under the mutex.
    ChannelHeader& h = m_pLayout->header;
    std::string damage;
    auto note = [&damage](const char* what) {
        damage += damage.empty() ? what : std::string(", ") + what;
    };
    std::uint64_t published = h.published.load(std::memory_order_relaxed);
    if (published >= kSeqLimit) {
        // The last group truly published still has its descriptor: numbering
        // goes on after it, so that every reader's place stays behind the
        // next group (one that read the damaged count starts again below).
        note("published");
        published = 0;
        for (const RingEntry& e : m_pLayout->ring) {
            if (e.seq < kSeqLimit && e.seq > published) {
                published = e.seq;
            }
        }
        ResetRing(published);
    }
    if (h.pending.load(std::memory_order_relaxed) != 0) {
        note("pending");  // no holder died, yet a group is half published
        RepairPending();
        published = h.published.load(std::memory_order_relaxed);
    }
    std::uint64_t oldest = h.oldest.load(std::memory_order_relaxed);
    if (oldest == 0 || oldest > published + 1 || published + 1 - oldest > kRingEntries) {
        note("oldest");
        h.oldest.store(published + 1);
    }
    if (h.writeOffset.load(std::memory_order_relaxed) > kRingBytes) {
        note("writeOffset");
        h.writeOffset.store(0);
        h.oldest.store(published + 1);
    }
    if (h.storeUsed.load(std::memory_order_relaxed) != CountUsed()) {
        // A bit of a slot that holds nothing (no item encodes to 0 bytes)
        // is damage; the count follows the bits that remain.
        note("storeUsed");
        ForEachUsedSlot([&h](std::uint32_t index, StoreSlot& slot) {
            if (slot.length == 0 || slot.length > kSlotDataBytes) {
                h.storeBits[index / 64].fetch_and(~SlotBit(index));
            }
        });
        h.storeUsed.store(CountUsed());
    }
    return damage;
}

bool CChannelSegment::CopyStoreUnlocked(std::vector<BYTE>& bytes,
                                        std::vector<std::pair<std::size_t, std::size_t>>& items,
                                        std::size_t* unreadable) const {
    *unreadable = 0;
    ForEachUsedSlot([&](std::uint32_t, const StoreSlot& slot) {
        bool copied = false;
        for (int attempt = 0; attempt < kSlotReadTries && !copied; ++attempt) {
            std::uint32_t before = slot.version.load(std::memory_order_acquire);
            std::uint32_t length = slot.length;
            if ((before & 1u) != 0 || length > kSlotDataBytes) {
                std::this_thread::yield();
                continue;
            }
            std::size_t at = bytes.size();
            bytes.insert(bytes.end(), slot.data, slot.data + length);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.version.load(std::memory_order_relaxed) == before) {
                items.emplace_back(at, length);
                copied = true;
            } else {
                bytes.resize(at);
            }
        }
        *unreadable += copied ? 0 : 1;
    });
    return true;
}

bool CChannelSegment::ReadStore(COvfDataGroup& out) {
    out.RemoveAll();
    if (m_pLayout == nullptr) {
        return false;
    }
    thread_local std::vector<BYTE> bytes;
    thread_local std::vector<std::pair<std::size_t, std::size_t>> items;
    bytes.clear();
    items.clear();
    std::size_t unreadable = 0;
    {
        CLock lock(*this);
        if (lock) {
            ForEachUsedSlot([&](std::uint32_t, const StoreSlot& slot) {
                if (slot.length <= kSlotDataBytes) {
                    items.emplace_back(bytes.size(), slot.length);
                    bytes.insert(bytes.end(), slot.data, slot.data + slot.length);
                }
            });
        } else if (lock.TimedOut()) {
            // The values are still there: a program that must act (the
            // shutdown sequence) reads them rather than nothing.
            if (!lock.Again()) {
                Log(kWatchError,
                    "channel %s: %s holds its lock for more than %d ms; reading the store "
                    "without it",
                    m_name.c_str(), lock.Holder().c_str(), kLockWaitMs);
            }
            CopyStoreUnlocked(bytes, items, &unreadable);
        } else {
            return false;
        }
    }
    std::vector<COvfData> decoded(items.size());
    std::size_t kept = 0;
    for (const auto& [offset, length] : items) {
        if (decoded[kept].Decode(bytes.data() + offset, length) == length) {
            ++kept;
        }
    }
    unreadable += items.size() - kept;
    decoded.resize(kept);
    std::sort(decoded.begin(), decoded.end(),
              [](const COvfData& a, const COvfData& b) { return a.m_nID < b.m_nID; });
    for (const COvfData& item : decoded) {
        out.Add(item);
    }
    if (unreadable != 0) {
        Log(kWatchError, "channel %s: %zu stored items unreadable; skipped", m_name.c_str(),
            unreadable);
    }
    return true;
}

bool CChannelSegment::Read(std::uint64_t& last, std::uint32_t member, std::size_t maxGroups,
                           Batch& batch) {
    batch.bytes.clear();
    batch.pieces.clear();
    batch.lost = 0;
    if (m_pLayout == nullptr) {
        return false;
    }
    // Readers take no lock. A sender moves "oldest" past every group before
    // it reuses that group's bytes or descriptor, so a copy is known good
    // when "oldest" has not passed it once the copy is done; a torn
    // descriptor is caught by its bounds before anything is read through it.
    // Counters that a reader cannot repair are clamped to what the ring can
    // hold, so that no reader loops over more than the ring.
    const ChannelHeader& h = m_pLayout->header;
    const std::uint64_t published = h.published.load(std::memory_order_acquire);
    std::uint64_t oldest = std::min(h.oldest.load(std::memory_order_acquire), published + 1);
    if (published > kRingEntries) {
        oldest = std::max(oldest, published - kRingEntries + 1);
    }
    if (last > published) {
        last = 0;  // the numbering started again (a repaired channel)
    }
    if (last + 1 < oldest) {
        batch.lost += oldest - 1 - last;
        last = oldest - 1;
    }
    thread_local std::vector<std::uint64_t> seqs;
    seqs.clear();
    std::uint64_t seq = last;
    std::uint64_t damaged = 0;
    std::uint32_t readUpTo = 0;
    while (seq < published && batch.pieces.size() < maxGroups) {
        ++seq;
        RingEntry e;
        std::memcpy(&e, &m_pLayout->ring[seq % kRingEntries], sizeof e);
        if (e.seq != seq || !EntryFits(e)) {
            ++damaged;  // unless overwritten meanwhile: checked below
            continue;
        }
        if (e.member == member) {
            continue;
        }
        batch.pieces.push_back({batch.bytes.size(), e.length, e.flags, e.pid});
        seqs.push_back(seq);
        batch.bytes.insert(batch.bytes.end(), m_pLayout->data + e.offset,
                           m_pLayout->data + e.offset + e.length);
        readUpTo = e.offset + e.length;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    oldest = h.oldest.load(std::memory_order_relaxed);
    if (oldest > last + 1) {
        // Overtaken while copying: what the sender reused is lost.
        std::size_t keep = 0;
        while (keep < seqs.size() && seqs[keep] < oldest) {
            ++keep;
        }
        std::uint64_t overtaken = std::min(oldest - 1, seq) - last;
        batch.lost += overtaken;
        damaged = 0;
        batch.pieces.erase(batch.pieces.begin(), batch.pieces.begin() + static_cast<long>(keep));
    }
    last = seq;
    if (readUpTo != 0) {
        ReleaseRingBehind(readUpTo);
    }
    if (damaged != 0) {
        Log(kWatchError, "channel %s: %llu ring entries damaged; skipped", m_name.c_str(),
            static_cast<unsigned long long>(damaged));
    }
    return true;
}

void CChannelSegment::RepairIfAbandoned() {
    // A sender that died after it copied its group leaves it pending until
    // someone takes the mutex; a woken member does that.
    if (m_pLayout != nullptr && m_pLayout->header.pending.load() != 0) {
        CLock lock(*this);
    }
}

bool CChannelSegment::Wait(std::uint64_t last, std::uint32_t member, const std::atomic<bool>& stop,
                           int limitMs) {
    // Without a limit an idle member costs nothing. Every publication bumps
    // the word before it wakes, and a leaving member bumps it before it
    // wakes its own thread, so neither is missed between the check and the
    // sleep.
    ChannelHeader& h = m_pLayout->header;
    struct timespec until {};
    if (limitMs > 0) {
        // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock.
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += limitMs / 1000;
        until.tv_nsec += static_cast<long>(limitMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
    }
    bool woken = true;
    h.sleepers.fetch_add(1);
    std::uint32_t word = h.wake.load();
    if (h.published.load() == last && !stop.load()) {
        woken = Futex(&h.wake, FUTEX_WAIT_BITSET, word, limitMs > 0 ? &until : nullptr,
                      MemberBit(member)) == 0 ||
                errno != ETIMEDOUT;
    }
    h.sleepers.fetch_sub(1);
    return woken;
}

void CChannelSegment::WakeAll() {
    ChannelHeader& h = m_pLayout->header;
    h.wake.fetch_add(1);
    if (h.sleepers.load() != 0) {
        Futex(&h.wake, FUTEX_WAKE, INT_MAX, nullptr);
    }
}

void CChannelSegment::WakeMember(std::uint32_t member) {
    if (m_pLayout == nullptr) {
        return;
    }
    ChannelHeader& h = m_pLayout->header;
    h.wake.fetch_add(1);
    Futex(&h.wake, FUTEX_WAKE_BITSET, INT_MAX, nullptr, MemberBit(member));
}
