// Serial link over termios.
#include "ovcomm/ovcomm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ovapi/watch.h"
#include "ovcomm/ovcommreader.h"

namespace {

constexpr const char* kModule = "OvComm.dll";
// Empty-ring waits are taken in slices this long, so a stop or a late byte
// is noticed quickly.
constexpr int kPollSliceMs = 10;

bool BaudToSpeed(int baud, speed_t& speed) {
    static const struct {
        int baud;
        speed_t speed;
    } kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},         {134, B134},
        {150, B150},       {200, B200},       {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Whole milliseconds left until deadline, rounded up so that a wait for
// them never ends before it; 0 once it has passed.
long MsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

COvComm::COvComm() {
    m_quitFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

COvComm::~COvComm() {
    Close();
    if (m_quitFd >= 0) {
        close(m_quitFd);
    }
}

const char* COvComm::Name() const {
    return m_devicePath.empty() ? "(descriptor)" : m_devicePath.c_str();
}

int COvComm::Initialize(int port, int baud, ComReadType readType) {
    if (m_fd >= 0) {
        WatchLine(kModule, kWatchWarning,
                  "COvComm: COM%d not opened: this link already has %s open\n", port, Name());
        m_openFailure = kComOpenAlreadyOpen;
        return 0;
    }
    m_currentPort = port;
    m_currentBaud = baud;
    const std::string path = SerialPortDevice(port);
    if (path.empty() || path[0] != '/') {
        WatchLine(kModule, kWatchError,
                  "COvComm: COM%d has no device (\"%s\" is not an absolute device path)\n", port,
                  path.c_str());
        m_openFailure = kComOpenMissing;
        return 0;
    }
    // Non-blocking so that neither a missing carrier nor a FIFO named by
    // mistake can hang the caller.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const bool busy = err == EBUSY;
        const bool missing = err == ENOENT || err == ENXIO || err == ENODEV || err == ENOTDIR;
        WatchLine(kModule, kWatchError, "COvComm: cannot open %s for COM%d: %s\n", path.c_str(),
                  port, busy ? "the port is in use by another program" : std::strerror(err));
        m_openFailure = busy ? kComOpenInUse : missing ? kComOpenMissing : kComOpenSetupFailed;
        return 0;
    }
    // Two programs on one UPS line corrupt each other's replies: hold an
    // advisory lock for the port's life and ask the driver for exclusive use.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        WatchLine(
            kModule, kWatchError, "COvComm: cannot open %s for COM%d: %s\n", path.c_str(), port,
            err == EWOULDBLOCK ? "the port is in use by another program" : std::strerror(err));
        close(fd);
        m_openFailure = err == EWOULDBLOCK ? kComOpenInUse : kComOpenSetupFailed;
        return 0;
    }
    m_devicePath = path;
    if (!Initialize(OvPortDescriptor{fd}, baud, readType)) {
        close(fd);
        m_devicePath.clear();
        return 0;
    }
    ioctl(fd, TIOCEXCL);
    return 1;
}

int COvComm::Initialize(OvPortDescriptor port, int baud, ComReadType readType) {
    if (m_fd >= 0) {
        WatchLine(kModule, kWatchWarning,
                  "COvComm: descriptor %d not taken: this link already has %s open\n", port.fd,
                  Name());
        m_openFailure = kComOpenAlreadyOpen;
        return 0;
    }
    struct stat st {};
    if (port.fd < 0 || fstat(port.fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        WatchLine(kModule, kWatchError, "COvComm %s: not a character device\n", Name());
        m_openFailure = kComOpenNotTerminal;
        return 0;
    }
    m_timeouts = COvCommTimeouts{};
    onSetCommTimeouts(m_timeouts);

    struct termios settings {};
    if (tcgetattr(port.fd, &settings) != 0) {
        WatchLine(kModule, kWatchError, "COvComm %s: not a terminal (%s)\n", Name(),
                  std::strerror(errno));
        m_openFailure = kComOpenNotTerminal;
        return 0;
    }
    speed_t speed = B0;
    if (!BaudToSpeed(baud, speed)) {
        WatchLine(kModule, kWatchError, "COvComm %s: baud rate %d is not supported\n", Name(),
                  baud);
        m_openFailure = kComOpenSetupFailed;
        return 0;
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    onSetCommState(settings);
    if (tcsetattr(port.fd, TCSANOW, &settings) != 0) {
        WatchLine(kModule, kWatchError, "COvComm %s: line settings refused (%s)\n", Name(),
                  std::strerror(errno));
        m_openFailure = kComOpenSetupFailed;
        return 0;
    }
    // Reads and writes wait in poll, never in the system call.
    const int flags = fcntl(port.fd, F_GETFL);
    if (flags < 0 || fcntl(port.fd, F_SETFL, flags | O_NONBLOCK) != 0 || m_quitFd < 0) {
        WatchLine(kModule, kWatchError, "COvComm %s: descriptor set-up failed (%s)\n", Name(),
                  std::strerror(errno));
        m_openFailure = kComOpenSetupFailed;
        return 0;
    }
    // A quit left over from an earlier Close must not end the new reader.
    eventfd_t stale = 0;
    eventfd_read(m_quitFd, &stale);

    m_ring.Clear();
    m_readType = readType;
    m_fd = port.fd;
    if (readType == kComReadThreaded) {
        m_pReader = new COvCommReader(this, m_fd, m_quitFd);
        if (!m_pReader->CreateThread(0)) {
            delete m_pReader;
            m_pReader = nullptr;
            m_fd = -1;
            WatchLine(kModule, kWatchError, "COvComm %s: the reader thread could not start\n",
                      Name());
            m_openFailure = kComOpenSetupFailed;
            return 0;
        }
    }
    m_modemLines.SetDescriptor(m_fd);
    m_currentBaud = baud;
    m_openFailure = kComOpenNone;
    return 1;
}

void COvComm::Close() {
    if (m_quitFd >= 0) {
        eventfd_write(m_quitFd, 1);
    }
    if (m_pReader != nullptr) {
        delete m_pReader;
        m_pReader = nullptr;
    }
    if (m_fd >= 0) {
        tcflush(m_fd, TCIFLUSH);
        ioctl(m_fd, TIOCNXCL);
        close(m_fd);
        m_fd = -1;
    }
    m_modemLines.SetDescriptor(-1);
    m_devicePath.clear();
}

int COvComm::SendData(const BYTE* data, DWORD length) {
    if (m_fd < 0 || data == nullptr) {
        return 0;
    }
    if (length == 0) {
        length = static_cast<DWORD>(std::strlen(reinterpret_cast<const char*>(data)));
    }
    DWORD sent = 0;
    while (sent < length) {
        const ssize_t n = write(m_fd, data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            if (errno != EBADF) {
                WatchLine(kModule, kWatchError, "Error: write error on %s (%s)\n", Name(),
                          std::strerror(errno));
            }
            return 0;
        }
        // The device's queue is full: wait, bounded, until it takes more.
        pollfd out = {m_fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = poll(&out, 1, static_cast<int>(m_timeouts.writeTimeoutMs));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            WatchLine(kModule, kWatchWarning,
                      "COvComm %s: write timed out after %u ms with %u of %u bytes sent\n", Name(),
                      m_timeouts.writeTimeoutMs, sent, length);
            return 0;
        }
        if (ready < 0 || (out.revents & (POLLERR | POLLNVAL))) {
            WatchLine(kModule, kWatchError, "Error: write error on %s (the line is down)\n",
                      Name());
            return 0;
        }
    }
    return 1;
}

int COvComm::WaitReadable(int ms) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_quitFd, POLLIN, 0}};
    int ready = 0;
    do {
        ready = poll(fds, 2, std::max(ms, 0));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || fds[1].revents != 0) {
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    return 1;
}

DWORD COvComm::ReadDirect(BYTE* buffer, DWORD max, DWORD timeoutMs, bool wholeInterval) {
    const auto start = Clock::now();
    DWORD got = 0;
    while (got < max) {
        // Before the first byte the caller's time-out applies; after it the
        // read ends once the line has been quiet for the read interval.
        const long left = static_cast<long>(timeoutMs) - ElapsedMs(start);
        if (left <= 0 && got > 0) {
            break;
        }
        const int wait = got == 0 ? static_cast<int>(std::max(left, 0L))
                                  : static_cast<int>(std::min<long>(
                                        left, static_cast<long>(m_timeouts.readIntervalMs)));
        const int ready = WaitReadable(wait);
        if (ready <= 0) {
            break;
        }
        const ssize_t n = read(m_fd, buffer + got, max - got);
        if (n > 0) {
            got += static_cast<DWORD>(n);
            if (!wholeInterval) {
                break;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n < 0) {
            WatchLine(kModule, kWatchError, "Error: read error on %s (%s)\n", Name(),
                      std::strerror(errno));
        } else {
            // End of file: the peer has gone; do not spin on it.
            WatchLine(kModule, kWatchWarning, "COvComm %s: the line is down (end of file)\n",
                      Name());
        }
        break;
    }
    return got;
}

DWORD COvComm::GetData(BYTE* buffer, DWORD max, DWORD timeoutMs) {
    if (m_fd < 0 || buffer == nullptr || max == 0) {
        return 0;
    }
    if (m_readType != kComReadThreaded) {
        return ReadDirect(buffer, max, timeoutMs, true);
    }
    // Real time, not a count of waits: a wait that data ends early takes
    // far less than a slice, and under a steady stream the count ran out
    // long before the time did.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    DWORD got = 0;
    while (got < max) {
        got += static_cast<DWORD>(m_ring.Take(buffer + got, max - got));
        const long left = MsLeft(deadline);
        if (got >= max || left == 0) {
            break;
        }
        if (m_ring.Available() == 0) {
            m_ring.WaitForData(static_cast<int>(std::min<long>(kPollSliceMs, left)));
        }
    }
    return got;
}

DWORD COvComm::WaitForStr(BYTE* buffer, DWORD bufferSize, DWORD* got, const BYTE* pattern,
                          DWORD patternLength, DWORD timeoutMs) {
    DWORD stored = 0;
    DWORD matched = 0;
    // Real time, as in GetData.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = 0;
    if (patternLength == 0) {
        result = 1;
    } else if (m_fd >= 0 && pattern != nullptr) {
        while (true) {
            BYTE byte = 0;
            bool have = false;
            if (m_readType == kComReadThreaded) {
                have = m_ring.Take(&byte, 1) == 1;
                if (!have) {
                    const long left = MsLeft(deadline);
                    if (left == 0) {
                        break;
                    }
                    m_ring.WaitForData(static_cast<int>(std::min<long>(kPollSliceMs, left)));
                    continue;
                }
            } else {
                // Each byte may take the whole time-out.
                have = ReadDirect(&byte, 1, timeoutMs, false) == 1;
                if (!have) {
                    break;
                }
            }
            if (buffer != nullptr && stored < bufferSize) {
                buffer[stored++] = byte;
            }
            if (byte == pattern[matched] && ++matched == patternLength) {
                result = 1;
                break;
            }
        }
    }
    if (got != nullptr) {
        *got = stored;
    }
    return static_cast<DWORD>(result);
}

void COvComm::onDataReady(BYTE* data, DWORD length) {
    const std::size_t lost = m_ring.Append(data, length);
    if (lost > 0) {
        WatchLine(kModule, kWatchDetail, "COvComm %s: %zu unread bytes overwritten\n", Name(),
                  lost);
    }
}

void COvComm::onSetCommTimeouts(COvCommTimeouts& /*timeouts*/) {}

void COvComm::onSetCommState(struct termios& /*settings*/) {}
