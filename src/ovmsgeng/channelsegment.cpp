// CChannelSegment: opening and trusting a channel's shared-memory object,
// joining and leaving it, and sharing one view of it per process.
#include "ovmsgeng/channelsegment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
// Byte-range locks on the segment's file: byte 0 serialises initialisation,
// joining and the last member's removal; every member holds a shared lock on
// byte 1 for as long as it is joined, so a leaver that can lock it
// exclusively knows it is the last.
constexpr off_t kInitByte = 0;
constexpr off_t kMemberByte = 1;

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

// What may stand under a channel's name. Anyone can create a name in
// /dev/shm first; a member that joined such an object would share its
// settings and commands with whoever made it. Trusted: a plain file that
// grants nothing beyond 0660 and belongs to root, to this user, or to the
// group "ampwarden" (only its members and root can give a file to it). A new
// one gets mode 0660 in that group when the group exists, else 0600, set
// after creation so that the umask does not matter. Root owns the
// machine-wide name: it puts an object of its own in the place of whatever
// another user put there, in one step, so that no user can keep the service
// off its channel, not even one that creates the name again as soon as it
// is free; anyone else stays out.
SharedNameRule ChannelRule(const std::string& name) {
    SharedNameRule rule{
        .kind = "channel", .allowed = 0660, .rootMayOwn = true, .groupMayOwn = true};
    rule.prepare = [name](int fd) {
        std::string why;
        if (!ApplySharedFileAccess(fd, 0660, WithoutAccessGroup::kOwnerOnly, &why)) {
            Log(kWatchWarning, "channel %s: %s; keeping mode 0600", name.c_str(), why.c_str());
        }
    };
    rule.mayTakeBack = [](const struct stat&) { return geteuid() == 0; };
    rule.report = [name](int level, const std::string& text) {
        Log(level, "channel %s: %s", name.c_str(), text.c_str());
    };
    return rule;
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

}  // namespace

CChannelSegment::~CChannelSegment() {
    Close();
}

bool CChannelSegment::Open(const char* channel) {
    Close();
    m_name = OvLMsgSegmentName(channel);
    // glibc keeps shared-memory objects as files in /dev/shm; opening the
    // file directly lets the name be examined for what stands there.
    m_path = SharedMemoryPath(m_name);
    const SharedNameRule rule = ChannelRule(m_name);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = OpenSharedName(m_path, O_RDWR, rule);
        if (fd < 0) {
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
    Log(kWatchError, "channel %s: removed and created again while joining; giving up",
        m_name.c_str());
    return false;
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
    const SharedNameRule rule = ChannelRule(m_name);
    if (!IsTrustedObject(st, rule)) {
        // Changed since it was opened, by the one who may change it.
        Log(kWatchError,
            "channel %s: made by uid %u, group %u, mode %04o, not by the channel's users", name,
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
            static_cast<unsigned>(st.st_mode & 07777));
        return refuse(TakeBackName(m_path, st, rule) ? Attach::kRetry : Attach::kRefused);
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
