// COvLMsgMember: the engine thread's loop. It delivers groups in batches, and
// before sleeping on the channel's futex it spins briefly, because a sender
// often follows a group with another within microseconds. The sleep has no
// time limit: an idle member wakes only for a group or to leave. An
// exception out of OnReceive is logged and the next group delivered: one
// bad group must not silence the member.
#include "ovmsgeng/ovlmsgmember.h"

#include <malloc.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/enginelog.h"

using namespace ovmsgeng;

namespace {

constexpr std::size_t kBatchGroups = 256;
// Bound on the runs of own groups kept while the engine thread stands still
// (in a long OnReceive); past it the oldest are forgotten, and should the
// ring drop them they count as lost: a count too high, never too low.
constexpr std::size_t kOwnRuns = 1024;
constexpr auto kSpin = std::chrono::microseconds(50);
// A batch of big groups leaves its buffer that big; an idle member keeps no
// more than this of it while it sleeps.
constexpr std::size_t kKeptBatchBytes = 64u << 10;
// A member that has delivered this many bytes of groups, and then heard
// nothing for kQuietMs, gives the process's free memory back: the decoded
// groups of a burst leave their pages with the allocator, which would keep
// them for the process's life. Only a quiet member does it, so that it
// costs a busy channel nothing, and an idle one no wake-up. The quiet is
// well under a second: the service beats on its channel once a second, and
// a member waiting for a quiet second would never hear one.
constexpr std::uint64_t kTrimAfterBytes = 64u << 10;
constexpr int kQuietMs = 250;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

COvLMsgMember::COvLMsgMember(COvLMsg* owner) : m_pOwner(owner) {}

COvLMsgMember::~COvLMsgMember() {
    Leave();
}

bool COvLMsgMember::Join(const char* name) {
    m_segment = CChannelSegment::Share(name);
    if (!m_segment) {
        return false;
    }
    m_member = m_segment->NewMember();
    m_last = m_segment->Published();
    return true;
}

bool COvLMsgMember::Start() {
    m_started = CreateThread(0) != 0;
    if (!m_started) {
        Log(kWatchError, "CEngineThread instence init fail!");
    }
    return m_started;
}

bool COvLMsgMember::StopThread() {
    if (m_started) {
        if (static_cast<unsigned>(gettid()) == GetThreadID()) {
            Log(kWatchError, "LeaveEngine called from OnReceive; the member stays until later");
            m_stop = true;
            return false;
        }
        m_stop = true;
        m_segment->WakeMember(m_member);
        ShutdownThread();
        m_started = false;
    }
    return true;
}

bool COvLMsgMember::Leave() {
    if (!StopThread()) {
        return false;
    }
    m_segment.reset();
    return true;
}

int COvLMsgMember::Send(const COvfDataGroup& group, UINT flags) {
    std::lock_guard<std::mutex> lock(m_ownMutex);
    std::uint64_t seq = 0;
    if (m_segment->Append(group, m_member, flags, &seq) == 0) {
        return 0;
    }
    if (!m_own.empty() && m_own.back().last + 1 == seq) {
        m_own.back().last = seq;
    } else {
        if (m_own.size() >= kOwnRuns) {
            m_own.pop_front();
        }
        m_own.push_back({seq, seq});
    }
    return 1;
}

// How many of the lost groups (from, from + lost] this member sent itself;
// forgets its groups up to m_last, which the engine thread has now passed.
std::uint64_t COvLMsgMember::OwnAmongLost(std::uint64_t from, std::uint64_t lost) {
    const std::uint64_t lostEnd = from + lost;
    std::uint64_t own = 0;
    std::lock_guard<std::mutex> lock(m_ownMutex);
    while (!m_own.empty() && m_own.front().first <= m_last) {
        OwnRun& run = m_own.front();
        std::uint64_t first = std::max(run.first, from + 1);
        std::uint64_t last = std::min(run.last, lostEnd);
        if (first <= last) {
            own += last - first + 1;
        }
        if (run.last > m_last) {
            run.first = m_last + 1;
            break;
        }
        m_own.pop_front();
    }
    return own;
}

int COvLMsgMember::GetData(COvfDataGroup& out) {
    return m_segment->ReadStore(out) ? 1 : 0;
}

bool COvLMsgMember::SpinForNews() {
    auto until = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 64; ++i) {
            if (m_segment->Published() != m_last || m_stop.load(std::memory_order_relaxed)) {
                return true;
            }
            CpuRelax();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

bool COvLMsgMember::Deliver() {
    // Unequal rather than greater: a channel whose numbering was repaired
    // starts again below m_last.
    if (m_segment->Published() == m_last) {
        return false;
    }
    const std::uint64_t from = m_last;
    if (!m_segment->Read(m_last, m_member, kBatchGroups, m_batch)) {
        return false;
    }
    std::uint64_t lost = m_batch.lost - OwnAmongLost(from, m_batch.lost);
    if (lost != 0) {
        Log(kWatchError, "fell behind the channel: %llu groups lost",
            static_cast<unsigned long long>(lost));
    }
    m_deliveredBytes += m_batch.bytes.size();
    for (const CChannelSegment::Piece& piece : m_batch.pieces) {
        if (m_stop.load(std::memory_order_relaxed)) {
            break;
        }
        if (!m_group.Decode(m_batch.bytes.data() + piece.offset, piece.length)) {
            Log(kWatchError, "a group of %zu bytes could not be decoded; skipped", piece.length);
            continue;
        }
        m_pOwner->m_senderPid = piece.pid;
        try {
            m_pOwner->OnReceive(&m_group, piece.flags);
        } catch (abi::__forced_unwind&) {
            throw;  // the thread is being cancelled
        } catch (const std::exception& e) {
            Log(kWatchError, "OnReceive ended by exception: %s", e.what());
        } catch (...) {
            Log(kWatchError, "OnReceive ended by exception");
        }
    }
    return true;
}

void COvLMsgMember::ReleaseBigBuffers() {
    m_deliveredBytes = 0;
    if (m_batch.bytes.capacity() > kKeptBatchBytes) {
        std::vector<BYTE>().swap(m_batch.bytes);
    }
    m_group.RemoveAll();
    malloc_trim(0);
}

int COvLMsgMember::Run() {
    while (!m_stop.load()) {
        if (Deliver()) {
            continue;
        }
        if (!SpinForNews()) {
            if (m_deliveredBytes < kTrimAfterBytes) {
                m_segment->Wait(m_last, m_member, m_stop);
            } else if (!m_segment->Wait(m_last, m_member, m_stop, kQuietMs)) {
                ReleaseBigBuffers();
            }
            m_segment->RepairIfAbandoned();
            // Back to COvThread's loop after each wake so that its own stop
            // and gate keep working.
            return m_stop.load() ? 0 : 1;
        }
    }
    return 0;
}
