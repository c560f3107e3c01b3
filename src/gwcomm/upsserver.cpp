// The network UPS server: accepting, reading and writing on one poll loop,
// and the protocol's commands.
#include "gwcomm/upsserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gwcomm/netsocket.h"
#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/nutprotocol.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
constexpr const char* kProtocolVersion = "1.3";
constexpr const char* kServerVersion = "Ampwarden UPS server 1.0";
constexpr int kPollMs = 100;
constexpr std::size_t kMaxOutput = 256 * 1024;  // a client that reads nothing is dropped
constexpr int kMaxPasswordFailures = 3;

}  // namespace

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

// What the clients read, built once per Update so that 200 clients polling
// LIST VAR do not each format the variables again.
struct CUpsServer::Snapshot {
    std::vector<NutVariable> variables;
    bool hasData = false;
    bool connected = false;
    std::string listVar;  // the whole LIST VAR reply
};

struct CUpsServer::Client {
    explicit Client(std::size_t maxLine) : input(maxLine) {}
    int fd = -1;
    std::string address;
    CNutLineBuffer input;
    std::string output;
    std::int64_t lastActivity = 0;
    bool hasUsername = false;
    bool hasPassword = false;
    bool passwordGood = false;
    bool loggedIn = false;
    int passwordFailures = 0;
    bool closing = false;  // close once the output is written
    bool dead = false;     // close now
};

CUpsServer::CUpsServer() = default;

CUpsServer::~CUpsServer() {
    Stop();
}

int CUpsServer::Start(const UpsServerSettings& settings) {
    if (m_listenFd >= 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("UPS server already runs\n");
        return 0;
    }
    if (settings.password.empty()) {
        InitWatch(kModule, kWatchWarning);
        Watch("UPS server not started: no access code is set\n");
        return 0;
    }
    std::uint32_t address = 0;
    if (!ParseIpv4(settings.listenAddress, address)) {
        InitWatch(kModule, kWatchError);
        Watch("UPS server not started: listen address \"%s\" is not an IPv4 address\n",
              settings.listenAddress.c_str());
        return 0;
    }
    m_settings = settings;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(settings.port));
    sa.sin_addr.s_addr = htonl(address);

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(fd, 128) != 0) {
        const int e = errno;
        if (fd >= 0) {
            close(fd);
        }
        InitWatch(kModule, kWatchError);
        Watch("UPS server cannot listen on %s:%d: %s\n", settings.listenAddress.c_str(),
              settings.port, std::strerror(e));
        return 0;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);

    int udp = -1;
    if (settings.answerDiscovery) {
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in ua = sa;
        ua.sin_addr.s_addr = htonl(address);
        // No SO_REUSEADDR here: on UDP it would let another program share
        // the port. Bound to all addresses the socket also hears broadcasts.
        if (udp < 0 || bind(udp, reinterpret_cast<sockaddr*>(&ua), sizeof ua) != 0) {
            const int e = errno;
            if (udp >= 0) {
                close(udp);
            }
            udp = -1;
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server answers no network search on UDP port %d: %s\n", port,
                  std::strerror(e));
        }
    }
    m_listenFd = fd;
    m_udpFd = udp;
    m_port = port;
    if (!CreateThread(0)) {
        CloseAll();
        InitWatch(kModule, kWatchError);
        Watch("CUpsServer instence init fail!\n");
        return 0;
    }
    InitWatch(kModule, kWatchProgress);
    Watch("UPS server listens on %s:%d\n", settings.listenAddress.c_str(), port);
    return 1;
}

void CUpsServer::Stop() {
    ShutdownThread();
    CloseAll();
}

void CUpsServer::CloseAll() {
    for (auto& c : m_clients) {
        close(c->fd);
    }
    m_clients.clear();
    m_clientCount = 0;
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_udpFd >= 0) {
        close(m_udpFd);
        m_udpFd = -1;
    }
    m_port = 0;
}

void CUpsServer::UpdateVariables(std::vector<NutVariable> variables, bool connected) {
    std::lock_guard<std::mutex> g(m_lock);
    m_variables = std::move(variables);
    m_hasData = true;
    m_connected = connected;
    m_snapshot.reset();
}

void CUpsServer::SetForcedShutdown(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_forcedShutdown != on) {
        m_forcedShutdown = on;
        m_snapshot.reset();
    }
}

void CUpsServer::Update(const UpsStatus& status) {
    UpdateVariables(UpsStatusToNutVariables(status), status.connected);
}

std::vector<NutVariable> UpsStatusToNutVariables(const UpsStatus& s) {
    NutStatusFlags f;
    f.online = s.mainsFailed == 0;
    f.onBattery = s.mainsFailed != 0;
    f.lowBattery = s.batteryLow != 0;
    f.bypass = s.onBypass != 0;
    f.overload = s.overload != 0;
    f.calibrating = s.selfTestRunning != 0;
    f.off = s.shutdownActive != 0;
    f.alarm = s.upsFailed != 0;
    std::vector<NutVariable> v;
    v.emplace_back("device.type", "ups");
    v.emplace_back("ups.status", FormatNutStatus(f));
    v.emplace_back("ups.beeper.status", s.beeperOn ? "enabled" : "disabled");
    if (s.measured) {
        v.emplace_back("input.voltage", FormatNutNumber(s.inputVoltage, 1));
        v.emplace_back("input.frequency", FormatNutNumber(s.inputFrequency, 1));
        v.emplace_back("output.voltage", FormatNutNumber(s.outputVoltage, 1));
        v.emplace_back("output.frequency", FormatNutNumber(s.outputFrequency, 1));
        v.emplace_back("ups.load", FormatNutNumber(s.outputLoad, 1));
        // What the UPS does not give is left out rather than served as 0: a
        // charge of 0 reads as an empty battery to whoever monitors it.
        if (s.capacityKnown) {
            v.emplace_back("battery.charge", FormatNutNumber(s.batteryCapacity, 1));
        }
        if (s.temperatureKnown) {
            v.emplace_back("ups.temperature", FormatNutNumber(s.temperature, 1));
        }
        v.emplace_back("battery.voltage", std::to_string(s.batteryVoltage));
    }
    return v;
}

bool NutCommandToUpsCommand(const std::string& name, UpsCommand& command) {
    struct Row {
        const char* name;
        UpsCommandKind kind;
    };
    static const Row rows[] = {
        {"test.battery.start.quick", UpsCommandKind::TestQuick},
        {"test.battery.start.deep", UpsCommandKind::TestUntilLow},
        {"test.battery.stop", UpsCommandKind::CancelTest},
        {"shutdown.stop", UpsCommandKind::CancelTurnOff},
        {"beeper.toggle", UpsCommandKind::BeeperToggle},
    };
    for (const Row& r : rows) {
        if (name == r.name) {
            command = UpsCommand();
            command.kind = r.kind;
            return true;
        }
    }
    return false;
}

void CUpsServer::SetCommandHandler(std::function<int(const UpsCommand&)> handler) {
    std::lock_guard<std::mutex> g(m_lock);
    m_commandHandler = std::move(handler);
}

std::shared_ptr<const CUpsServer::Snapshot> CUpsServer::CurrentSnapshot() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_snapshot) {
        return m_snapshot;
    }
    auto s = std::make_shared<Snapshot>();
    s->variables = m_variables;
    s->hasData = m_hasData;
    s->connected = m_connected;
    if (m_forcedShutdown) {
        bool found = false;
        for (auto& v : s->variables) {
            if (v.first == "ups.status") {
                NutStatusFlags f = ParseNutStatus(v.second);
                f.forcedShutdown = true;
                f.waiting = false;
                v.second = FormatNutStatus(f);
                found = true;
            }
        }
        if (!found) {
            s->variables.emplace_back("ups.status", "FSD");
        }
    }
    const std::string& ups = m_settings.upsName;
    s->listVar = "BEGIN LIST VAR " + ups + "\n";
    for (const auto& v : s->variables) {
        s->listVar += "VAR " + ups + " " + v.first + " " + QuoteNutValue(v.second) + "\n";
    }
    s->listVar += "END LIST VAR " + ups + "\n";
    m_snapshot = s;
    return s;
}

int CUpsServer::Run() {
    std::vector<pollfd> fds;
    fds.reserve(m_clients.size() + 2);
    fds.push_back({m_listenFd, POLLIN, 0});
    fds.push_back({m_udpFd, POLLIN, 0});  // a negative descriptor is skipped
    for (auto& c : m_clients) {
        short ev = POLLIN;
        if (!c->output.empty()) {
            ev |= POLLOUT;
        }
        fds.push_back({c->fd, ev, 0});
    }
    const int r = poll(fds.data(), fds.size(), kPollMs);
    if (r < 0 && errno != EINTR) {
        InitWatch(kModule, kWatchError);
        Watch("UPS server poll failed: %s\n", std::strerror(errno));
        return Sleep(kPollMs);
    }
    const std::int64_t now = MonotonicMs();
    // Clients first: indices of fds match m_clients before any accept.
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        Client& c = *m_clients[i];
        const short re = fds[i + 2].revents;
        if (re & (POLLIN | POLLHUP | POLLERR)) {
            ReadClient(c);
        }
        if (!c.dead && !c.output.empty()) {
            WriteClient(c);
        }
        if (!c.dead && c.closing && c.output.empty()) {
            c.dead = true;
        }
        if (!c.dead && now - c.lastActivity > m_settings.idleMs) {
            InitWatch(kModule, kWatchProgress);
            Watch("UPS server: client %s idle too long, disconnected\n", c.address.c_str());
            c.dead = true;
        }
    }
    for (std::size_t i = 0; i < m_clients.size();) {
        if (m_clients[i]->dead) {
            close(m_clients[i]->fd);
            m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (fds[0].revents & POLLIN) {
        AcceptClients();
    }
    if (m_udpFd >= 0 && (fds[1].revents & POLLIN)) {
        AnswerDiscovery();
    }
    m_clientCount = static_cast<int>(m_clients.size());
    return 1;
}

void CUpsServer::AcceptClients() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const std::string address = FormatIpv4(ntohl(peer.sin_addr.s_addr));
        if (static_cast<int>(m_clients.size()) >= m_settings.maxClients) {
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server: client %s refused, %d clients already connected\n", address.c_str(),
                  m_settings.maxClients);
            close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Client>(m_settings.maxLine);
        c->fd = fd;
        c->address = address;
        c->lastActivity = MonotonicMs();
        m_clients.push_back(std::move(c));
    }
}

void CUpsServer::ReadClient(Client& c) {
    char buf[4096];
    for (int rounds = 0; rounds < 16; ++rounds) {
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n == 0) {
            c.dead = true;
            return;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                c.dead = true;
            }
            break;
        }
        c.lastActivity = MonotonicMs();
        c.input.Append(buf, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof buf) {
            break;
        }
    }
    std::string line;
    int r;
    while (!c.closing && (r = c.input.Next(line)) != 0) {
        if (r < 0) {
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server: client %s sent a line over %zu bytes, dropped\n", c.address.c_str(),
                  m_settings.maxLine);
            c.output += "ERR INVALID-ARGUMENT\n";
            continue;
        }
        HandleLine(c, line);
        if (c.output.size() > kMaxOutput) {
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server: client %s does not read its replies, disconnected\n",
                  c.address.c_str());
            c.dead = true;
            return;
        }
    }
}

void CUpsServer::WriteClient(Client& c) {
    while (!c.output.empty()) {
        const ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.output.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        c.dead = true;
        return;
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

void CUpsServer::HandleLine(Client& c, const std::string& line) {
    std::vector<std::string> w;
    const NutSplit split = SplitNutLine(line, w);
    if (split != NutSplit::kOk) {
        InitWatch(kModule, kWatchWarning);
        Watch("UPS server: client %s sent a malformed line\n", c.address.c_str());
        c.output += "ERR INVALID-ARGUMENT\n";
        return;
    }
    if (w.empty()) {
        return;
    }
    std::string& out = c.output;
    const std::string& ups = m_settings.upsName;
    const std::string& cmd = w[0];
    const bool authed = c.hasUsername && c.passwordGood;
    const bool canRead = authed || m_settings.allowAnonymousRead;
    auto err = [&out](const char* code) {
        out += "ERR ";
        out += code;
        out += "\n";
    };
    // The UPS named by word i, or an error reply; false when answered.
    auto upsOk = [&](std::size_t i) {
        if (w.size() <= i) {
            err("INVALID-ARGUMENT");
            return false;
        }
        if (w[i] != ups) {
            err("UNKNOWN-UPS");
            return false;
        }
        return true;
    };
    auto readDenied = [&]() {
        if (!canRead) {
            err("ACCESS-DENIED");
            return true;
        }
        return false;
    };
    auto needLogin = [&]() {
        if (!c.hasUsername) {
            err("USERNAME-REQUIRED");
            return true;
        }
        if (!c.hasPassword) {
            err("PASSWORD-REQUIRED");
            return true;
        }
        if (!c.passwordGood) {
            err("ACCESS-DENIED");
            return true;
        }
        return false;
    };
    auto dataReady = [&](const Snapshot& s) {
        if (!s.hasData) {
            err("DRIVER-NOT-CONNECTED");
            return false;
        }
        if (!s.connected) {
            err("DATA-STALE");
            return false;
        }
        return true;
    };
    auto findVar = [](const Snapshot& s, const std::string& name) -> const NutVariable* {
        for (const auto& v : s.variables) {
            if (v.first == name) {
                return &v;
            }
        }
        return nullptr;
    };
    auto hasCommand = [this](const std::string& name) {
        if (!m_settings.allowCommands) {
            return false;
        }
        for (const auto& k : m_settings.commands) {
            if (k == name) {
                return true;
            }
        }
        return false;
    };

    if (cmd == "VER") {
        out += kServerVersion;
        out += "\n";
    } else if (cmd == "NETVER") {
        out += kProtocolVersion;
        out += "\n";
    } else if (cmd == "HELP") {
        out +=
            "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
            "PRIMARY MASTER FSD STARTTLS\n";
    } else if (cmd == "STARTTLS") {
        err("FEATURE-NOT-CONFIGURED");
    } else if (cmd == "USERNAME") {
        if (w.size() != 2) {
            err("INVALID-ARGUMENT");
        } else if (c.hasUsername) {
            err("ALREADY-SET-USERNAME");
        } else {
            c.hasUsername = true;
            out += "OK\n";
        }
    } else if (cmd == "PASSWORD") {
        if (w.size() != 2) {
            err("INVALID-ARGUMENT");
        } else if (c.hasPassword) {
            err("ALREADY-SET-PASSWORD");
        } else if (SecretsEqual(w[1], m_settings.password)) {
            c.hasPassword = true;
            c.passwordGood = true;
            out += "OK\n";
        } else {
            ++c.passwordFailures;
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server: client %s gave a wrong password\n", c.address.c_str());
            err("INVALID-PASSWORD");
            if (c.passwordFailures >= kMaxPasswordFailures) {
                c.closing = true;
            }
        }
    } else if (cmd == "LOGOUT") {
        out += "OK Goodbye\n";
        c.closing = true;
    } else if (cmd == "LOGIN") {
        if (needLogin() || !upsOk(1)) {
            return;
        }
        if (c.loggedIn) {
            err("ALREADY-LOGGED-IN");
            return;
        }
        c.loggedIn = true;
        InitWatch(kModule, kWatchProgress);
        Watch("UPS server: %s logged in\n", c.address.c_str());
        out += "OK\n";
    } else if (cmd == "PRIMARY" || cmd == "MASTER") {
        if (needLogin() || !upsOk(1)) {
            return;
        }
        out += cmd == "PRIMARY" ? "OK PRIMARY-GRANTED\n" : "OK MASTER-GRANTED\n";
    } else if (cmd == "FSD") {
        InitWatch(kModule, kWatchWarning);
        Watch("UPS server: forced shutdown from %s refused\n", c.address.c_str());
        err("ACCESS-DENIED");
    } else if (cmd == "INSTCMD") {
        if (needLogin() || !upsOk(1)) {
            return;
        }
        if (w.size() < 3) {
            err("INVALID-ARGUMENT");
        } else if (!m_settings.allowCommands) {
            InitWatch(kModule, kWatchWarning);
            Watch("UPS server: instant command \"%s\" from %s refused\n", w[2].c_str(),
                  c.address.c_str());
            err("ACCESS-DENIED");
        } else if (!hasCommand(w[2])) {
            err("CMD-NOT-SUPPORTED");
        } else {
            std::function<int(const UpsCommand&)> handler;
            {
                std::lock_guard<std::mutex> g(m_lock);
                handler = m_commandHandler;
            }
            InitWatch(kModule, kWatchProgress);
            Watch("UPS server: instant command \"%s\" from %s\n", w[2].c_str(), c.address.c_str());
            UpsCommand command;
            if (handler && NutCommandToUpsCommand(w[2], command) && handler(command)) {
                out += "OK\n";
            } else {
                err("INSTCMD-FAILED");
            }
        }
    } else if (cmd == "SET") {
        if (readDenied()) {
            return;
        }
        if (w.size() < 5 || w[1] != "VAR") {
            err("INVALID-ARGUMENT");
            return;
        }
        if (!upsOk(2)) {
            return;
        }
        if (!authed) {
            err("ACCESS-DENIED");
            return;
        }
        auto s = CurrentSnapshot();
        err(findVar(*s, w[3]) ? "READONLY" : "VAR-NOT-SUPPORTED");
    } else if (cmd == "GET") {
        if (readDenied()) {
            return;
        }
        if (w.size() < 3) {
            err("INVALID-ARGUMENT");
            return;
        }
        const std::string& sub = w[1];
        if (!upsOk(2)) {
            return;
        }
        if (sub == "NUMLOGINS") {
            int n = 0;
            for (const auto& k : m_clients) {
                n += k->loggedIn ? 1 : 0;
            }
            out += "NUMLOGINS " + ups + " " + std::to_string(n) + "\n";
        } else if (sub == "UPSDESC") {
            out += "UPSDESC " + ups + " " + QuoteNutValue(m_settings.description) + "\n";
        } else if (sub == "VAR" || sub == "TYPE" || sub == "DESC") {
            if (w.size() != 4) {
                err("INVALID-ARGUMENT");
                return;
            }
            auto s = CurrentSnapshot();
            if (!dataReady(*s)) {
                return;
            }
            const NutVariable* v = findVar(*s, w[3]);
            if (v == nullptr) {
                err("VAR-NOT-SUPPORTED");
            } else if (sub == "VAR") {
                out += "VAR " + ups + " " + v->first + " " + QuoteNutValue(v->second) + "\n";
            } else if (sub == "TYPE") {
                double d;
                out += "TYPE " + ups + " " + v->first +
                       (ParseNutNumber(v->second, d) ? " NUMBER\n" : " STRING:64\n");
            } else {
                out += "DESC " + ups + " " + v->first + " \"Description unavailable\"\n";
            }
        } else if (sub == "CMDDESC") {
            if (w.size() != 4) {
                err("INVALID-ARGUMENT");
            } else if (!hasCommand(w[3])) {
                err("CMD-NOT-SUPPORTED");
            } else {
                out += "CMDDESC " + ups + " " + w[3] + " \"Description unavailable\"\n";
            }
        } else {
            err("INVALID-ARGUMENT");
        }
    } else if (cmd == "LIST") {
        if (readDenied()) {
            return;
        }
        if (w.size() < 2) {
            err("INVALID-ARGUMENT");
            return;
        }
        const std::string& sub = w[1];
        if (sub == "UPS") {
            out += "BEGIN LIST UPS\nUPS " + ups + " " + QuoteNutValue(m_settings.description) +
                   "\nEND LIST UPS\n";
            return;
        }
        if (!upsOk(2)) {
            return;
        }
        if (sub == "VAR") {
            auto s = CurrentSnapshot();
            if (dataReady(*s)) {
                out += s->listVar;
            }
        } else if (sub == "CMD") {
            out += "BEGIN LIST CMD " + ups + "\n";
            if (m_settings.allowCommands) {
                for (const auto& k : m_settings.commands) {
                    out += "CMD " + ups + " " + k + "\n";
                }
            }
            out += "END LIST CMD " + ups + "\n";
        } else if (sub == "RW") {
            out += "BEGIN LIST RW " + ups + "\nEND LIST RW " + ups + "\n";
        } else if (sub == "CLIENT") {
            if (!authed) {
                err("ACCESS-DENIED");
                return;
            }
            out += "BEGIN LIST CLIENT " + ups + "\n";
            for (const auto& k : m_clients) {
                if (k->loggedIn) {
                    out += "CLIENT " + ups + " " + k->address + "\n";
                }
            }
            out += "END LIST CLIENT " + ups + "\n";
        } else if ((sub == "ENUM" || sub == "RANGE") && w.size() == 4) {
            auto s = CurrentSnapshot();
            if (findVar(*s, w[3]) == nullptr) {
                err("VAR-NOT-SUPPORTED");
            } else {
                out += "BEGIN LIST " + sub + " " + ups + " " + w[3] + "\nEND LIST " + sub + " " +
                       ups + " " + w[3] + "\n";
            }
        } else {
            err("INVALID-ARGUMENT");
        }
    } else {
        InitWatch(kModule, kWatchDetail);
        Watch("UPS server: unknown command from %s\n", c.address.c_str());
        err("UNKNOWN-COMMAND");
    }
}
