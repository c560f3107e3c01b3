// Reader thread of the serial link.
#include "ovcomm/ovcommreader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ovapi/watch.h"
#include "ovcomm/comring.h"
#include "ovcomm/ovcomm.h"

namespace {
constexpr const char* kModule = "OvComm.dll";
// While the line is down, look again this often (a dead line stays readable
// as "hung up", so waiting on it would spin).
constexpr int kBrokenRetryMs = 100;
constexpr int kAwaitStopMs = 10000;
}  // namespace

COvCommReader::~COvCommReader() {
    ShutdownThread();
}

// The quit signal comes just before the owner's stop request: wait for that
// request, so the thread is stopped rather than found already ended.
int COvCommReader::AwaitStop() {
    return Sleep(kAwaitStopMs);
}

int COvCommReader::Run() {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_quitFd, POLLIN, 0}};
    if (m_broken) {
        if (poll(&fds[1], 1, kBrokenRetryMs) != 0) {
            return AwaitStop();
        }
    }
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
        return errno == EINTR ? 1 : AwaitStop();
    }
    if (fds[1].revents != 0) {
        return AwaitStop();
    }
    BYTE block[CComRing::kSize + 1];
    const char* reason = (fds[0].revents & POLLNVAL) ? "invalid descriptor" : "hung up";
    if (fds[0].revents & POLLIN) {
        const ssize_t n = read(m_fd, block, CComRing::kSize);
        if (n > 0) {
            block[n] = 0;
            m_broken = false;
            m_link->onDataReady(block, static_cast<DWORD>(n));
            return 1;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return 1;
        }
        reason = n == 0 ? "end of file" : std::strerror(errno);
    }
    if (!m_broken) {
        WatchLine(kModule, kWatchWarning, "COvComm %s: the line is down (%s)\n", m_link->Name(),
                  reason);
        m_broken = true;
    }
    return 1;
}
