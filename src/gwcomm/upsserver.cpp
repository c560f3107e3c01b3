// The network UPS server: one epoll loop that accepts, reads and writes,
// sleeps until a socket is ready or a connection's deadline comes, and
// announces status changes to the monitors that asked for it.
#include "gwcomm/upsserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "gwcomm/loginguard.h"
#include "gwcomm/netsocket.h"
#include "gwcomm/nutcommands.h"
#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserverclients.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
// Tags of the server's own descriptors in epoll; clients carry their pointer.
constexpr std::uint64_t kTagListen = 1;
constexpr std::uint64_t kTagDiscovery = 2;
constexpr std::uint64_t kTagWake = 3;
constexpr int kMaxEvents = 256;
constexpr int kAcceptsPerWake = 64;
// One read per wake and client keeps the loop fair between clients.
constexpr std::size_t kReadChunk = 4096;
// While this much of a client's replies waits, its further requests stay in
// the socket: the kernel's flow control then slows the client down.
constexpr std::size_t kOutputPause = 4096;
// Written replies give their buffer back: a thousand quiet clients then hold
// none, and allocating one again costs little next to the reply.
constexpr std::size_t kKeepCapacity = 512;
// The kernel's buffer of replies per client is fixed rather than grown: a
// thousand clients that read slowly would otherwise tie up megabytes each.
constexpr int kSocketSendBuffer = 32768;
constexpr int kAcceptPauseMs = 200;            // after running out of descriptors
constexpr int kMonitorsReportMs = 500;         // at most this often to the module
constexpr std::int64_t kRefusalLogMs = 60000;  // refusals are summed up per minute

// Lets the process hold a descriptor per client, within its hard limit.
void RaiseDescriptorLimit(int clients) {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) {
        return;
    }
    const rlim_t wanted = static_cast<rlim_t>(clients) + 64;
    if (rl.rlim_cur >= wanted) {
        return;
    }
    rl.rlim_cur = std::min(wanted, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < wanted) {
        WatchLine(kModule, kWatchWarning,
                  "UPS server: the descriptor limit %llu holds fewer than %d clients\n",
                  static_cast<unsigned long long>(rl.rlim_cur), clients);
    }
}

// Whether a request line is a PASSWORD command (any case, blanks before).
bool IsPasswordLine(const std::string& line) {
    constexpr std::string_view kWord = "PASSWORD";
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.size() - i < kWord.size()) {
        return false;
    }
    for (char want : kWord) {
        if (std::toupper(static_cast<unsigned char>(line[i++])) != want) {
            return false;
        }
    }
    return i == line.size() || line[i] == ' ' || line[i] == '\t';
}

bool AddToEpoll(int epollFd, int fd, std::uint64_t tag) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag;
    return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

}  // namespace

bool ParseListenAddresses(const std::string& text, std::vector<NetAddress>& addresses) {
    addresses.clear();
    std::string word;
    auto take = [&]() {
        if (word.empty()) {
            return true;
        }
        NetAddress a;
        if (!ParseAddress(word, a) ||
            std::find(addresses.begin(), addresses.end(), a) != addresses.end()) {
            return false;
        }
        addresses.push_back(a);
        word.clear();
        return true;
    };
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == ',') {
            if (!take()) {
                return false;
            }
        } else {
            word.push_back(ch);
        }
    }
    return take() && !addresses.empty();
}

bool SecretsEqual(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

CUpsServer::CUpsServer() : m_snapshot(BuildNutSnapshot({}, false, false, false, "ups")) {}

CUpsServer::~CUpsServer() {
    Stop();
}

int CUpsServer::Start(const UpsServerSettings& settings) {
    if (!m_listenFds.empty()) {
        WatchLine(kModule, kWatchWarning, "UPS server already runs\n");
        return 0;
    }
    if (settings.password.empty() && settings.accounts.empty()) {
        WatchLine(kModule, kWatchWarning,
                  "UPS server not started: no access code and no account is set\n");
        return 0;
    }
    std::vector<NetAddress> addresses;
    if (!ParseListenAddresses(settings.listenAddress, addresses)) {
        WatchLine(kModule, kWatchError,
                  "UPS server not started: listen \"%s\" is not a list of IPv4 or IPv6 "
                  "addresses\n",
                  settings.listenAddress.c_str());
        return 0;
    }
    m_settings = settings;
    if (m_settings.upsName.empty()) {
        m_settings.upsName = UpsServerSettings().upsName;
    }
    m_settings.maxClients = std::max(1, m_settings.maxClients);
    for (const NetAddress& address : addresses) {
        if (!OpenListener(address)) {
            CloseAll();
            return 0;
        }
    }
    OpenDiscovery(addresses);
    if (!WatchSockets()) {
        return 0;
    }
    RaiseDescriptorLimit(m_settings.maxClients);
    if (!m_settings.certFile.empty() || !m_settings.keyFile.empty()) {
        std::string error;
        m_tls = m_settings.certFile.empty() || m_settings.keyFile.empty()
                    ? nullptr
                    : CTlsContext::ForServer(m_settings.certFile, m_settings.keyFile, error);
        if (!m_tls) {
            WatchLine(
                kModule, kWatchError, "UPS server offers no TLS: %s\n",
                error.empty() ? "a certificate needs both its file and its key's" : error.c_str());
        }
    }
    WireCommands();
    {
        std::lock_guard<std::mutex> g(m_lock);
        Rebuild();
        m_pushedStatus = m_snapshot->status;
        m_pushedConnected = m_snapshot->connected;
    }
    m_quit = false;
    m_monitorsChanged = true;
    m_monitorsReportDue = 0;
    if (!CreateThread(0)) {
        CloseAll();
        WatchLine(kModule, kWatchError | kWatchInternal, "CUpsServer instence init fail!\n");
        return 0;
    }
    WatchLine(kModule, kWatchProgress,
              "UPS server listens on %s:%d, serving \"%s\" to up to %d clients\n",
              settings.listenAddress.c_str(), m_port.load(), m_settings.upsName.c_str(),
              m_settings.maxClients);
    return 1;
}

bool CUpsServer::OpenListener(const NetAddress& address) {
    // Every listener takes the port of the first: with port 0, one that the
    // system chose.
    const int wanted = m_listenFds.empty() ? m_settings.port : m_port.load();
    sockaddr_storage sa{};
    socklen_t len = SocketAddressOf(address, wanted, sa);
    const int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (sa.ss_family == AF_INET6) {
            // "::" then means IPv6 alone, so that "0.0.0.0 ::" can be both.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        }
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        const int e = errno;
        if (fd >= 0) {
            close(fd);
        }
        WatchLine(kModule, kWatchError, "UPS server cannot listen on %s port %d: %s\n",
                  FormatAddress(address).c_str(), wanted, std::strerror(e));
        return false;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_listenFds.push_back(fd);
    m_port = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(sa).sin6_port
                                            : reinterpret_cast<sockaddr_in&>(sa).sin_port);
    return true;
}

void CUpsServer::OpenDiscovery(const std::vector<NetAddress>& addresses) {
    // The search is IPv4 (it broadcasts): its socket is bound to the first
    // IPv4 listen address.
    const NetAddress* v4 = nullptr;
    for (const NetAddress& a : addresses) {
        if (a.IsIpv4()) {
            v4 = &a;
            break;
        }
    }
    int udp = -1;
    if (m_settings.answerDiscovery && v4 != nullptr) {
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_storage ua{};
        const socklen_t len = SocketAddressOf(*v4, m_port.load(), ua);
        // No SO_REUSEADDR here: on UDP it would let another program share
        // the port. Bound to all addresses the socket also hears broadcasts.
        if (udp < 0 || bind(udp, reinterpret_cast<sockaddr*>(&ua), len) != 0) {
            const int e = errno;
            if (udp >= 0) {
                close(udp);
            }
            udp = -1;
            WatchLine(kModule, kWatchWarning,
                      "UPS server answers no network search on UDP port %d: %s\n", m_port.load(),
                      std::strerror(e));
        }
    }
    m_udpFd = udp;
    if (udp < 0) {
        m_pushFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (std::any_of(addresses.begin(), addresses.end(),
                    [](const NetAddress& a) { return !a.IsIpv4(); })) {
        m_pushFd6 = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
}

bool CUpsServer::WatchSockets() {
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    bool listening = true;
    for (std::size_t i = 0; i < m_listenFds.size() && listening; ++i) {
        listening = AddToEpoll(m_epollFd, m_listenFds[i], kTagListen + i);
    }
    if (m_epollFd < 0 || m_wakeFd < 0 || !listening || !AddToEpoll(m_epollFd, m_wakeFd, kTagWake) ||
        (m_udpFd >= 0 && !AddToEpoll(m_epollFd, m_udpFd, kTagDiscovery))) {
        const int e = errno;
        CloseAll();
        WatchLine(kModule, kWatchError, "UPS server cannot wait on its sockets: %s\n",
                  std::strerror(e));
        return false;
    }
    return true;
}

void CUpsServer::WireCommands() {
    CUpsServerClients::Limits limits;
    limits.maxClients = m_settings.maxClients;
    limits.maxWaitingPerAddress = m_settings.maxWaitingPerAddress;
    limits.loginTimeoutMs = m_settings.loginTimeoutMs;
    limits.idleMs = m_settings.idleMs;
    limits.maxLine = m_settings.maxLine;
    m_clients = std::make_unique<CUpsServerClients>(limits);
    CLoginGuard::Limits guard;
    guard.firstDelayMs = m_settings.failDelayMs;
    guard.maxDelayMs = m_settings.failDelayMaxMs;
    guard.blockAfter = m_settings.blockAfter;
    guard.blockMs = m_settings.blockMs;
    m_guard = std::make_unique<CLoginGuard>(guard);
    m_commands = std::make_unique<CNutCommands>(
        m_settings, *m_clients, *m_guard, [this] { return CurrentSnapshot(); },
        [this](const UpsCommand& command) {
            std::function<int(const UpsCommand&)> handler;
            {
                std::lock_guard<std::mutex> g(m_lock);
                handler = m_commandHandler;
            }
            return handler ? handler(command) : 0;
        });
    m_commands->SetTlsOffered(m_tls != nullptr);
    m_commands->SetVariableSetter([this](const std::string& name, int value) {
        std::function<int(const std::string&, int)> handler;
        {
            std::lock_guard<std::mutex> g(m_lock);
            handler = m_variableHandler;
        }
        return handler ? handler(name, value) : 0;
    });
    m_commands->SetLoginHook([this](UpsServerClient& c, bool loggedIn) {
        m_monitorsChanged = true;
        if (!loggedIn) {
            MonitorLeft(c, "logged out");
        }
    });
}

void CUpsServer::Stop() {
    m_quit = true;
    Wake();
    ShutdownThread();
    CloseAll();
}

void CUpsServer::Wake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        if (write(m_wakeFd, &one, sizeof one) < 0) {
            // Already signalled: the counter is far from full.
        }
    }
}

void CUpsServer::CloseAll() {
    if (m_clients) {
        m_clients->ForEach(
            [this](UpsServerClient& c) { m_clients->Retire(c, "the server stops"); });
        m_clients->Sweep([this](UpsServerClient& c) { ForgetSocket(c.fd); });
    }
    m_commands.reset();
    m_tls.reset();
    m_guard.reset();
    m_clients.reset();
    m_clientCount = 0;
    m_monitorCount = 0;
    for (int fd : m_listenFds) {
        close(fd);
    }
    m_listenFds.clear();
    for (int* fd : {&m_udpFd, &m_pushFd, &m_pushFd6, &m_epollFd, &m_wakeFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    m_port = 0;
}

void CUpsServer::UpdateVariables(std::vector<NutVariable> variables, bool connected) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A reading like the last one leaves the snapshot as it is (polled
        // continuously, most are), unless a turn-off's timer runs in it.
        if (m_hasData && connected == m_connected && variables == m_variables &&
            m_device.turnOffDueMs < 0) {
            return;
        }
        m_variables = std::move(variables);
        m_hasData = true;
        m_connected = connected;
        Rebuild();
        changed = m_snapshot->status != m_pushedStatus || connected != m_pushedConnected;
        m_pushPending = m_pushPending || changed;
    }
    if (changed) {
        Wake();
    }
}

void CUpsServer::SetForcedShutdown(bool on) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_forcedShutdown == on) {
            return;
        }
        m_forcedShutdown = on;
        Rebuild();
        changed = m_snapshot->status != m_pushedStatus;
        m_pushPending = m_pushPending || changed;
    }
    if (changed) {
        Wake();
    }
}

void CUpsServer::SetDevice(const NutDevice& device) {
    std::lock_guard<std::mutex> g(m_lock);
    m_device = device;
    Rebuild();
}

void CUpsServer::Rebuild() {
    m_snapshot = BuildNutSnapshot(
        m_hasData ? MergeNutVariables(m_variables, NutDeviceVariables(m_device, MonotonicMs()))
                  : m_variables,
        m_hasData, m_connected, m_forcedShutdown, m_settings.upsName);
}

void CUpsServer::Update(const UpsStatus& status) {
    UpdateVariables(UpsStatusToNutVariables(status), status.connected);
}

void CUpsServer::SetCommandHandler(std::function<int(const UpsCommand&)> handler) {
    std::lock_guard<std::mutex> g(m_lock);
    m_commandHandler = std::move(handler);
}

void CUpsServer::SetVariableHandler(std::function<int(const std::string&, int)> handler) {
    std::lock_guard<std::mutex> g(m_lock);
    m_variableHandler = std::move(handler);
}

void CUpsServer::SetMonitorsHandler(std::function<void(const std::vector<std::string>&)> handler) {
    std::lock_guard<std::mutex> g(m_lock);
    m_monitorsHandler = std::move(handler);
    m_monitorsChanged = true;
    Wake();
}

std::shared_ptr<const NutSnapshot> CUpsServer::CurrentSnapshot() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_snapshot;
}

void CUpsServer::ThreadEntry() {
    prctl(PR_SET_NAME, kThreadName, 0, 0, 0);
    COvThread::ThreadEntry();
}

int CUpsServer::Run() {
    std::int64_t now = MonotonicMs();
    std::int64_t due = m_clients->NextDeadline();
    auto earliest = [&due](std::int64_t t) { due = due < 0 ? t : std::min(due, t); };
    if (m_acceptPausedUntil > 0) {
        earliest(m_acceptPausedUntil);
    }
    if (m_monitorsChanged) {
        earliest(m_monitorsReportDue);
    }
    const int timeout =
        due < 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(due - now, 0, INT_MAX));
    epoll_event events[kMaxEvents];
    const int n = epoll_wait(m_epollFd, events, kMaxEvents, timeout);
    if (m_quit) {
        return 0;
    }
    if (n < 0 && errno != EINTR) {
        WatchLine(kModule, kWatchError, "UPS server cannot wait on its sockets: %s\n",
                  std::strerror(errno));
        return Sleep(100);
    }
    now = MonotonicMs();
    bool accept = false;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        if (tag >= kTagListen && tag < kTagListen + m_listenFds.size()) {
            accept = true;
        } else if (tag == kTagDiscovery) {
            AnswerDiscovery();
        } else if (tag == kTagWake) {
            std::uint64_t count;
            while (read(m_wakeFd, &count, sizeof count) > 0) {
            }
            SendPushes();
        } else {
            auto* c = static_cast<UpsServerClient*>(events[i].data.ptr);
            if (!c->retired) {
                Service(*c, now, (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0);
            }
        }
    }
    if (m_acceptPausedUntil > 0 && now >= m_acceptPausedUntil) {
        m_acceptPausedUntil = 0;
        SetListening(true);
        accept = true;
    }
    if (accept && m_acceptPausedUntil == 0) {
        AcceptClients(now);
    }
    // Passwords whose address's turn has come.
    for (UpsServerClient* c : m_clients->TakeDueHeld(now)) {
        Service(*c, now, false);
    }
    m_clients->Expire(now);
    m_clients->Sweep([this](UpsServerClient& c) {
        ForgetSocket(c.fd);
        if (c.loggedIn) {
            m_monitorsChanged = true;
            MonitorLeft(c, c.retireReason);
        } else if (WatchWanted(kModule, kWatchDetail)) {
            WatchLine(kModule, kWatchDetail, "UPS server: client %s closed: %s\n",
                      c.address.c_str(), c.retireReason);
        }
    });
    m_clientCount = m_clients->Count();
    m_monitorCount = m_clients->LoggedIn();
    ReportMonitors(now);
    return 1;
}

void CUpsServer::ForgetSocket(int fd) {
    // Closing alone does not take a socket out of the epoll set while another
    // descriptor of it lives on (a child forked by another thread of this
    // process between its fork and its exec): the set would go on reporting
    // it with the pointer of a client that is gone.
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
}

void CUpsServer::MonitorLeft(const UpsServerClient& c, const char* how) {
    bool forced;
    {
        std::lock_guard<std::mutex> g(m_lock);
        forced = m_forcedShutdown;
    }
    // While the room shuts down, who has left is what the shutdown waits for.
    WatchLine(kModule, forced ? kWatchWarning : kWatchProgress,
              "UPS server: monitor %s %s%s, %d still logged in\n", c.address.c_str(), how,
              forced ? " during the forced shutdown" : "", m_clients->LoggedIn());
}

void CUpsServer::SetListening(bool on) {
    epoll_event ev{};
    ev.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
    for (std::size_t i = 0; i < m_listenFds.size(); ++i) {
        ev.data.u64 = kTagListen + i;
        epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFds[i], &ev);
    }
}

void CUpsServer::AcceptClients(std::int64_t now) {
    for (int listener : m_listenFds) {
        AcceptFrom(listener, now);
    }
}

void CUpsServer::AcceptFrom(int listener, std::int64_t now) {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending connection stays queued; waiting on the listening
                // socket now would wake this loop at once, again and again.
                WatchLine(kModule, kWatchWarning, "UPS server cannot accept a client: %s\n",
                          std::strerror(errno));
                SetListening(false);
                m_acceptPausedUntil = now + kAcceptPauseMs;
            }
            return;
        }
        const NetAddress address = AddressOf(peer);
        if (m_guard->Blocked(address, now)) {
            close(fd);  // its block was logged when it began
            continue;
        }
        UpsServerClient* c = m_clients->Admit(fd, address, now);
        if (c == nullptr) {
            close(fd);
            ++m_refusedUnlogged;
            if (m_refusedLoggedAt < 0 || now - m_refusedLoggedAt >= kRefusalLogMs) {
                WatchLine(kModule, kWatchWarning,
                          "UPS server: %d client(s) refused, all %d places (or its address's) are "
                          "held by clients that logged in or are logging in (last from %s)\n",
                          m_refusedUnlogged, m_settings.maxClients, FormatAddress(address).c_str());
                m_refusedLoggedAt = now;
                m_refusedUnlogged = 0;
            }
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer, sizeof kSocketSendBuffer);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = c;
        if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            m_clients->Retire(*c, "cannot be waited on");
            continue;
        }
        c->watched = EPOLLIN;
    }
}

void CUpsServer::Service(UpsServerClient& c, std::int64_t now, bool readable) {
    c.tlsWantsWrite = false;
    if (c.tls && !c.tls->Established()) {
        if (!Handshake(c)) {
            if (!c.retired) {
                UpdateInterest(c);
            }
            return;
        }
        readable = true;  // a request may have come with the handshake's end
    }
    if (readable) {
        ReadClient(c, now);
    }
    // Replies go out as soon as they are made; while they cannot, the
    // requests that wait stay unanswered in the input, in their order. Each
    // round answers what the output has room for; the input is bounded, so
    // the rounds end.
    while (!c.retired) {
        WriteClient(c);
        if (c.retired || c.output.size() >= kOutputPause) {
            break;
        }
        if (c.tlsRequested) {
            if (c.output.empty()) {
                BeginTls(c);
            }
            break;
        }
        if (!ProcessInput(c, now)) {
            // Bytes the session has decrypted but not handed over yet: the
            // socket will not say so again.
            if (c.tls && c.tls->Pending() && CanRead(c)) {
                ReadClient(c, now);
                continue;
            }
            WriteClient(c);
            break;
        }
    }
    if (!c.retired && c.closing && c.output.empty()) {
        m_clients->Retire(c, "its session ended");
    }
    if (!c.retired) {
        UpdateInterest(c);
    }
}

void CUpsServer::BeginTls(UpsServerClient& c) {
    c.tlsRequested = false;
    // Whatever came in the clear after STARTTLS is no request.
    c.input = CNutLineBuffer(m_settings.maxLine);
    c.tls = std::make_unique<CTlsSession>(*m_tls, c.fd, true);
    if (!c.tls->Valid()) {
        m_clients->Retire(c, "its TLS session cannot begin");
        return;
    }
    Handshake(c);
}

bool CUpsServer::Handshake(UpsServerClient& c) {
    switch (c.tls->Handshake()) {
        case TlsIo::kDone:
            ++m_tlsSessions;
            if (WatchWanted(kModule, kWatchDetail)) {
                WatchLine(kModule, kWatchDetail, "UPS server: client %s speaks %s\n",
                          c.address.c_str(), c.tls->Version().c_str());
            }
            return true;
        case TlsIo::kWantWrite:
            c.tlsWantsWrite = true;
            return false;
        case TlsIo::kWantRead:
            return false;
        case TlsIo::kClosed:
        case TlsIo::kFailed:
            if (WatchWanted(kModule, kWatchDetail)) {
                WatchLine(kModule, kWatchDetail, "UPS server: TLS with %s failed: %s\n",
                          c.address.c_str(), c.tls->Error().c_str());
            }
            m_clients->Retire(c, "its TLS handshake failed");
            return false;
    }
    return false;
}

bool CUpsServer::CanRead(const UpsServerClient& c) const {
    return !c.closing && !c.tlsRequested && c.output.size() < kOutputPause && c.heldLine.empty();
}

void CUpsServer::UpdateInterest(UpsServerClient& c) {
    unsigned want = 0;
    const bool handshaking = c.tls && !c.tls->Established();
    if (handshaking || CanRead(c)) {
        want |= EPOLLIN;
    }
    if ((!c.output.empty() && !handshaking) || c.tlsWantsWrite) {
        want |= EPOLLOUT;
    }
    if (want != c.watched) {
        epoll_event ev{};
        ev.events = want;
        ev.data.ptr = &c;
        if (epoll_ctl(m_epollFd, EPOLL_CTL_MOD, c.fd, &ev) == 0) {
            c.watched = want;
        }
    }
}

void CUpsServer::ReadClient(UpsServerClient& c, std::int64_t now) {
    if (!CanRead(c)) {
        // Told of a hang-up while not reading: the next read says which.
        if (!(c.watched & EPOLLIN)) {
            char probe;
            const ssize_t n = recv(c.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_clients->Retire(c, "its connection ended");
            }
        }
        return;
    }
    if (c.tls) {
        ReadTls(c, now);
        return;
    }
    char buf[kReadChunk];
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
        m_clients->Retire(c, "it closed its connection");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_clients->Retire(c, "its connection failed");
        }
        return;
    }
    m_clients->Activity(c, now);
    c.input.Append(buf, static_cast<std::size_t>(n));
}

void CUpsServer::ReadTls(UpsServerClient& c, std::int64_t now) {
    char buf[kReadChunk];
    std::size_t n = 0;
    switch (c.tls->Read(buf, sizeof buf, n)) {
        case TlsIo::kDone:
            m_clients->Activity(c, now);
            c.input.Append(buf, n);
            return;
        case TlsIo::kWantWrite:
            c.tlsWantsWrite = true;
            return;
        case TlsIo::kWantRead:
            return;
        case TlsIo::kClosed:
            m_clients->Retire(c, "it closed its connection");
            return;
        case TlsIo::kFailed:
            m_clients->Retire(c, "its connection failed");
            return;
    }
}

bool CUpsServer::ProcessInput(UpsServerClient& c, std::int64_t now) {
    std::string line;
    bool answered = false;
    while (!c.closing && !c.retired && !c.tlsRequested && c.output.size() < kOutputPause) {
        if (!c.heldLine.empty()) {
            line.swap(c.heldLine);
            c.heldLine.clear();
        } else {
            const int r = c.input.Next(line);
            if (r == 0) {
                break;
            }
            if (r < 0) {
                answered = true;
                WatchLine(kModule, kWatchWarning,
                          "UPS server: client %s sent a line over %zu bytes, dropped\n",
                          c.address.c_str(), m_settings.maxLine);
                c.output += "ERR INVALID-ARGUMENT\n";
                continue;
            }
        }
        // A password waits for its address's turn after a wrong one, on
        // whichever connection it comes.
        if (IsPasswordLine(line)) {
            const std::int64_t turn = m_guard->NextTry(c.peer);
            if (turn > now) {
                c.heldLine.swap(line);
                m_clients->Hold(c, turn);
                break;
            }
        }
        answered = true;
        m_commands->Handle(c, line, now);
    }
    return answered;
}

void CUpsServer::WriteClient(UpsServerClient& c) {
    std::size_t sent = 0;
    if (c.tls) {
        if (!c.tls->Established()) {
            return;
        }
        while (sent < c.output.size()) {
            std::size_t n = 0;
            const TlsIo r = c.tls->Write(c.output.data() + sent, c.output.size() - sent, n);
            if (r == TlsIo::kDone) {
                sent += n;
                continue;
            }
            if (r == TlsIo::kWantWrite || r == TlsIo::kWantRead) {
                c.tlsWantsWrite = r == TlsIo::kWantWrite;
                break;
            }
            m_clients->Retire(c, "its connection failed");
            return;
        }
        c.output.erase(0, sent);
        if (c.output.empty() && c.output.capacity() > kKeepCapacity) {
            std::string().swap(c.output);
        }
        return;
    }
    while (sent < c.output.size()) {
        const ssize_t n = send(c.fd, c.output.data() + sent, c.output.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        m_clients->Retire(c, "its connection failed");
        return;
    }
    c.output.erase(0, sent);
    if (c.output.empty() && c.output.capacity() > kKeepCapacity) {
        std::string().swap(c.output);
    }
}

void CUpsServer::AnswerDiscovery() {
    for (int i = 0; i < 64; ++i) {
        char buf[256];
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const ssize_t n =
            recvfrom(m_udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n < 0) {
            return;
        }
        const std::size_t reqLen = std::strlen(kUpsDiscoverRequest);
        if (static_cast<std::size_t>(n) != reqLen ||
            std::memcmp(buf, kUpsDiscoverRequest, reqLen) != 0) {
            continue;  // not ours: no answer, so the port cannot be used to reflect traffic
        }
        // The answer is no longer than the request.
        char answer[64];
        const int alen =
            std::snprintf(answer, sizeof answer, "%s %d\n", kUpsDiscoverAnswer, m_port.load());
        sendto(m_udpFd, answer, static_cast<std::size_t>(alen), 0,
               reinterpret_cast<sockaddr*>(&peer), len);
    }
}

void CUpsServer::SendPushes() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_pushPending) {
            return;
        }
        m_pushPending = false;
        m_pushedStatus = m_snapshot->status;
        m_pushedConnected = m_snapshot->connected;
    }
    const int fd4 = m_udpFd >= 0 ? m_udpFd : m_pushFd;
    const std::string head = std::string(kUpsChangedDatagram) + " " + m_settings.upsName + " ";
    m_clients->ForEach([&](UpsServerClient& c) {
        if (c.pushPort == 0 || !c.authenticated) {
            return;
        }
        const int fd = c.peer.IsIpv4() ? fd4 : m_pushFd6;
        if (fd < 0) {
            return;
        }
        const std::string datagram = head + c.pushToken + "\n";
        sockaddr_storage to{};
        const socklen_t len = SocketAddressOf(c.peer, c.pushPort, to);
        sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
               len);
    });
}

void CUpsServer::ReportMonitors(std::int64_t now) {
    if (!m_monitorsChanged || now < m_monitorsReportDue) {
        return;
    }
    std::function<void(const std::vector<std::string>&)> handler;
    {
        std::lock_guard<std::mutex> g(m_lock);
        handler = m_monitorsHandler;
    }
    m_monitorsChanged = false;
    m_monitorsReportDue = now + kMonitorsReportMs;
    if (!handler) {
        return;
    }
    std::vector<std::string> addresses;
    m_clients->ForEach([&](UpsServerClient& c) {
        if (c.loggedIn) {
            addresses.push_back(c.address);
        }
    });
    handler(addresses);
}
