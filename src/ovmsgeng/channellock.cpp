// CChannelSegment::CLock: the channel's mutex, held for a bounded time.
#include "ovmsgeng/channellock.h"

#include <linux/futex.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ovmsgeng/channelparts.h"
#include "ovmsgeng/enginelog.h"

using ovmsgeng::Log;

namespace {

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

}  // namespace

CChannelSegment::CLock::CLock(CChannelSegment& segment) : m_segment(segment) {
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
            const struct timespec deadline = ovmsgeng::MonotonicAfter(kLockWaitMs);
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
CChannelSegment::CLock::~CLock() {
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

bool CChannelSegment::CLock::TimedOut() const {
    return m_error == ETIMEDOUT;
}

std::string CChannelSegment::CLock::Holder() const {
    return m_holder == 0 ? std::string("another process") : DescribeThread(m_holder);
}
