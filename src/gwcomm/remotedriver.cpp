// The remote-UPS driver: a protocol client that polls LIST VAR.
#include "gwcomm/remotedriver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "gwcomm/netsocket.h"
#include "gwcomm/nutprotocol.h"
#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
// A LIST VAR of more variables than this is not a UPS's.
constexpr std::size_t kMaxVariables = 2048;

const std::string* Find(const std::vector<std::pair<std::string, std::string>>& vars,
                        const char* name) {
    for (const auto& v : vars) {
        if (v.first == name) {
            return &v.second;
        }
    }
    return nullptr;
}

bool Number(const std::vector<std::pair<std::string, std::string>>& vars, const char* name,
            double& out) {
    const std::string* v = Find(vars, name);
    return v != nullptr && ParseNutNumber(*v, out);
}

float NumberOr(const std::vector<std::pair<std::string, std::string>>& vars, const char* name,
               float fallback) {
    double d;
    return Number(vars, name, d) ? static_cast<float>(d) : fallback;
}

}  // namespace

CRemoteDriver::CRemoteDriver(const RemoteSettings& settings)
    : m_settings(settings), m_input(settings.maxLine) {}

CRemoteDriver::~CRemoteDriver() {
    Close();
}

std::unique_ptr<CUpsDriver> MakeRemoteDriver(const RemoteSettings& settings) {
    return std::make_unique<CRemoteDriver>(settings);
}

void CRemoteDriver::Close() {
    m_push.reset();
    if (m_fd >= 0) {
        // A polite goodbye; the answer is not waited for.
        if (!m_tls || m_tls->Established()) {
            Send("LOGOUT\n");
        }
        if (m_tls) {
            m_tls->Close();
            m_tls.reset();
        }
        close(m_fd);
        m_fd = -1;
    }
    m_input = CNutLineBuffer(m_settings.maxLine);
}

int CRemoteDriver::LogOut() {
    if (m_fd < 0) {
        return 0;
    }
    m_push.reset();
    std::string reply;
    // "OK Goodbye" from NUT's upsd, which answers once the login is gone.
    const bool answered = Send("LOGOUT\n") && ReadLine(reply) == 1;
    if (m_tls) {
        m_tls->Close();
        m_tls.reset();
    }
    close(m_fd);
    m_fd = -1;
    m_input = CNutLineBuffer(m_settings.maxLine);
    WatchLine(kModule, kWatchProgress, "remote UPS %s:%d: logged out (%s)\n",
              m_settings.address.c_str(), m_settings.port, answered ? reply.c_str() : "no answer");
    return answered ? 1 : 0;
}

bool CRemoteDriver::Info(UpsInfo& info) const {
    if (!m_hasInfo) {
        return false;
    }
    info = m_info;
    return true;
}

int CRemoteDriver::ReadLine(std::string& line) {
    const std::int64_t deadline = MonotonicMs() + m_settings.timeoutMs;
    for (;;) {
        const int r = m_input.Next(line);
        if (r == 1) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return 1;
        }
        if (r < 0) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s:%d sent a line over %zu bytes\n",
                      m_settings.address.c_str(), m_settings.port, m_settings.maxLine);
            return -1;
        }
        const std::int64_t left = deadline - MonotonicMs();
        if (left <= 0 ||
            ((!m_tls || !m_tls->Pending()) && WaitReadable(m_fd, static_cast<int>(left)) <= 0)) {
            return 0;
        }
        char buf[8192];
        const long n = Receive(buf, sizeof buf);
        if (n < 0) {
            continue;
        }
        if (n == 0) {
            return 0;
        }
        m_input.Append(buf, static_cast<std::size_t>(n));
    }
}

// Sends one request line and reads the first reply line: 1 a reply, 0 the
// connection failed (then it is closed).
int CRemoteDriver::Request(const std::string& line, std::string& reply) {
    if (m_fd < 0) {
        return 0;
    }
    if (!Send(line + "\n") || ReadLine(reply) != 1) {
        Close();
        return 0;
    }
    return 1;
}

int CRemoteDriver::Connect() {
    std::uint32_t address = 0;
    if (!ParseIpv4(m_settings.address, address)) {
        WatchLine(kModule, kWatchError, "remote UPS address \"%s\" is not an IPv4 address\n",
                  m_settings.address.c_str());
        return 0;
    }
    m_fd = ConnectTcp(address, m_settings.port, m_settings.timeoutMs);
    if (m_fd < 0) {
        if (!m_loggedFailure) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s:%d cannot be reached: %s\n",
                      m_settings.address.c_str(), m_settings.port, std::strerror(errno));
            m_loggedFailure = true;
        }
        return 0;
    }
    if (m_settings.tls && !StartTls()) {
        return 0;
    }
    std::string reply;
    if (!Request("USERNAME " + QuoteNutValue(m_settings.username), reply)) {
        return 0;
    }
    // Servers that know no accounts answer OK and decide at LOGIN.
    if (reply.rfind("OK", 0) != 0 && reply != "ERR ALREADY-SET-USERNAME") {
        WatchLine(kModule, kWatchWarning, "remote UPS %s refused the user name: %s\n",
                  m_settings.address.c_str(), reply.c_str());
        Close();
        return 0;
    }
    if (!Request("PASSWORD " + QuoteNutValue(m_settings.password), reply)) {
        return 0;
    }
    if (reply.rfind("OK", 0) != 0) {
        WatchLine(kModule, kWatchWarning, "remote UPS %s refused the password: %s\n",
                  m_settings.address.c_str(), reply.c_str());
        Close();
        return 0;
    }
    m_ups = m_settings.upsName;
    if (m_ups.empty()) {
        if (!Request("LIST UPS", reply)) {
            return 0;
        }
        if (reply != "BEGIN LIST UPS") {
            WatchLine(kModule, kWatchWarning, "remote UPS %s lists no UPS: %s\n",
                      m_settings.address.c_str(), reply.c_str());
            Close();
            return 0;
        }
        for (std::size_t i = 0; i < kMaxVariables; ++i) {
            if (ReadLine(reply) != 1) {
                Close();
                return 0;
            }
            if (reply == "END LIST UPS") {
                break;
            }
            std::vector<std::string> w;
            if (m_ups.empty() && SplitNutLine(reply, w) == NutSplit::kOk && w.size() >= 2 &&
                w[0] == "UPS") {
                m_ups = w[1];
            }
        }
        if (m_ups.empty()) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s serves no UPS\n",
                      m_settings.address.c_str());
            Close();
            return 0;
        }
    }
    // Logging in registers this computer as one that the server's UPS feeds;
    // a server that keeps logins to configured monitors refuses it, and
    // reading still works.
    if (!Request("LOGIN " + m_ups, reply)) {
        return 0;
    }
    if (reply.rfind("OK", 0) != 0) {
        WatchLine(kModule, kWatchProgress,
                  "remote UPS %s: login to %s refused (%s), reading only\n",
                  m_settings.address.c_str(), m_ups.c_str(), reply.c_str());
    }
    WatchLine(kModule, kWatchProgress, "remote UPS %s:%d connected, UPS \"%s\"\n",
              m_settings.address.c_str(), m_settings.port, m_ups.c_str());
    m_loggedFailure = false;
    if (m_onChange) {
        AskForNotices();
    }
    return m_fd >= 0 ? 1 : 0;
}

int CRemoteDriver::Send(const std::string& bytes) {
    if (!m_tls) {
        return SendAll(m_fd, bytes, m_settings.timeoutMs);
    }
    const std::int64_t deadline = MonotonicMs() + m_settings.timeoutMs;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t n = 0;
        const TlsIo r = m_tls->Write(bytes.data() + sent, bytes.size() - sent, n);
        const std::int64_t left = deadline - MonotonicMs();
        if (r == TlsIo::kDone) {
            sent += n;
        } else if ((r == TlsIo::kWantRead && left > 0 &&
                    WaitReadable(m_fd, static_cast<int>(left)) > 0) ||
                   (r == TlsIo::kWantWrite && left > 0)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (r == TlsIo::kWantWrite && poll(&p, 1, static_cast<int>(left)) <= 0) {
                return 0;
            }
        } else {
            return 0;
        }
    }
    return 1;
}

long CRemoteDriver::Receive(char* buf, std::size_t size) {
    if (!m_tls) {
        const ssize_t n = recv(m_fd, buf, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return -1;
        }
        return n < 0 ? 0 : static_cast<long>(n);
    }
    std::size_t n = 0;
    switch (m_tls->Read(buf, size, n)) {
        case TlsIo::kDone:
            return static_cast<long>(n);
        case TlsIo::kWantRead:
        case TlsIo::kWantWrite:
            return -1;
        case TlsIo::kClosed:
        case TlsIo::kFailed:
            break;
    }
    return 0;
}

int CRemoteDriver::StartTls() {
    std::string reply;
    if (!Request("STARTTLS", reply)) {
        return 0;
    }
    auto refuse = [this](const std::string& why) {
        if (!m_loggedFailure) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s:%d: no TLS (%s), not monitored\n",
                      m_settings.address.c_str(), m_settings.port, why.c_str());
            m_loggedFailure = true;
        }
        Close();
        return 0;
    };
    if (reply != "OK STARTTLS") {
        return refuse("the server answers " + reply);
    }
    if (!m_tlsContext) {
        std::string error;
        m_tlsContext = CTlsContext::ForClient(m_settings.caFile, error);
        if (!m_tlsContext) {
            return refuse(error);
        }
    }
    const std::string name = m_settings.certName.empty() ? m_settings.address : m_settings.certName;
    m_tls = std::make_unique<CTlsSession>(*m_tlsContext, m_fd, false, name);
    const std::int64_t deadline = MonotonicMs() + m_settings.timeoutMs;
    for (;;) {
        const TlsIo r = m_tls->Handshake();
        const std::int64_t left = deadline - MonotonicMs();
        if (r == TlsIo::kDone) {
            WatchLine(kModule, kWatchProgress, "remote UPS %s:%d: %s\n", m_settings.address.c_str(),
                      m_settings.port, m_tls->Version().c_str());
            return 1;
        }
        if (r == TlsIo::kWantRead && left > 0 && WaitReadable(m_fd, static_cast<int>(left)) > 0) {
            continue;
        }
        pollfd p{m_fd, POLLOUT, 0};
        if (r == TlsIo::kWantWrite && left > 0 && poll(&p, 1, static_cast<int>(left)) > 0) {
            continue;
        }
        return refuse(r == TlsIo::kFailed ? m_tls->Error() : "the handshake did not end");
    }
}

void CRemoteDriver::AskForNotices() {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t len = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
        return;
    }
    auto listener = std::make_unique<CRemotePushListener>();
    if (!listener->Start(ntohl(local.sin_addr.s_addr), ntohl(peer.sin_addr.s_addr), m_ups,
                         m_onChange)) {
        return;
    }
    std::string reply;
    if (!Request("AWPUSH " + std::to_string(listener->Port()) + " " + listener->Token(), reply)) {
        return;
    }
    if (reply != "OK") {
        // NUT's server and others: polling alone, as for any client.
        if (!m_loggedNoPush) {
            WatchLine(kModule, kWatchDetail,
                      "remote UPS %s announces no changes (%s): polling only\n",
                      m_settings.address.c_str(), reply.c_str());
            m_loggedNoPush = true;
        }
        return;
    }
    m_push = std::move(listener);
}

int CRemoteDriver::Open() {
    Close();
    if (m_settings.password.empty()) {
        WatchLine(kModule, kWatchWarning, "remote UPS not monitored: no password is set\n");
        return 0;
    }
    if (!Connect()) {
        return 0;
    }
    UpsStatus s;
    if (!Poll(s)) {
        Close();
        return 0;
    }
    return 1;
}

int CRemoteDriver::ReadVariables(std::vector<std::pair<std::string, std::string>>& vars) {
    std::string reply;
    if (!Request("LIST VAR " + m_ups, reply)) {
        return 0;
    }
    if (reply != "BEGIN LIST VAR " + m_ups) {
        if (!m_loggedFailure) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s: no data (%s)\n",
                      m_settings.address.c_str(), reply.c_str());
            m_loggedFailure = true;
        }
        // An error reply leaves the connection usable; anything else does not.
        if (reply.rfind("ERR ", 0) != 0) {
            Close();
        }
        return 0;
    }
    const std::string end = "END LIST VAR " + m_ups;
    for (;;) {
        if (ReadLine(reply) != 1) {
            Close();
            return 0;
        }
        if (reply == end) {
            return 1;
        }
        std::vector<std::string> w;
        if (SplitNutLine(reply, w) != NutSplit::kOk || w.size() != 4 || w[0] != "VAR" ||
            w[1] != m_ups || vars.size() >= kMaxVariables) {
            WatchLine(kModule, kWatchWarning, "remote UPS %s sent a malformed variable list\n",
                      m_settings.address.c_str());
            Close();
            return 0;
        }
        vars.emplace_back(std::move(w[2]), std::move(w[3]));
    }
}

int CRemoteDriver::Poll(UpsStatus& status) {
    status.connected = false;
    if (m_fd < 0 && (m_settings.password.empty() || !Connect())) {
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> vars;
    if (!ReadVariables(vars)) {
        return 0;
    }
    UpsStatus s;
    if (!MapVariables(vars, s)) {
        if (!m_loggedFailure) {
            WatchLine(kModule, kWatchProgress, "remote UPS %s has no status yet\n",
                      m_settings.address.c_str());
            m_loggedFailure = true;
        }
        return 0;
    }
    if (m_loggedFailure) {
        WatchLine(kModule, kWatchProgress, "remote UPS %s answers again\n",
                  m_settings.address.c_str());
        m_loggedFailure = false;
    }
    const std::string* mfr = Find(vars, "ups.mfr");
    const std::string* model = Find(vars, "ups.model");
    const std::string* fw = Find(vars, "ups.firmware");
    m_info.maker = mfr ? *mfr : std::string();
    m_info.model = model ? *model : std::string();
    m_info.version = fw ? *fw : std::string();
    m_info.ratedVoltage = NumberOr(vars, "input.voltage.nominal", 0);
    m_info.ratedCurrent = NumberOr(vars, "output.current.nominal", 0);
    m_info.ratedBatteryVoltage = NumberOr(vars, "battery.voltage.nominal", 0);
    m_info.ratedFrequency = NumberOr(vars, "input.frequency.nominal", 0);
    m_hasInfo = true;
    status = s;
    return 1;
}

bool CRemoteDriver::MapVariables(const std::vector<std::pair<std::string, std::string>>& vars,
                                 UpsStatus& s) {
    const std::string* st = Find(vars, "ups.status");
    if (st == nullptr) {
        return false;
    }
    const NutStatusFlags f = ParseNutStatus(*st);
    if (f.waiting || (!f.online && !f.onBattery && !f.off && !f.bypass)) {
        return false;
    }
    s = UpsStatus();
    s.connected = true;
    s.measured = true;
    s.inputVoltage = NumberOr(vars, "input.voltage", 0);
    s.inputFrequency = NumberOr(vars, "input.frequency", 0);
    s.outputVoltage = NumberOr(vars, "output.voltage", 0);
    s.outputFrequency = NumberOr(vars, "output.frequency", 0);
    s.outputLoad = NumberOr(vars, "ups.load", 0);
    double temperature;
    s.temperatureKnown = Number(vars, "ups.temperature", temperature) ||
                         Number(vars, "battery.temperature", temperature);
    s.temperature = s.temperatureKnown ? static_cast<float>(temperature) : 0.0f;
    double charge;
    if (Number(vars, "battery.charge", charge)) {
        s.batteryCapacity = static_cast<float>(charge);
    } else {
        // A server that gives no charge still says whether the battery is
        // low; a full battery is the only reading that raises no false alarm
        // and the low-battery flag carries the real condition.
        s.batteryCapacity = f.lowBattery ? 0.0f : 100.0f;
    }
    double bv;
    if (Number(vars, "battery.voltage", bv) && std::fabs(bv) < 1e6) {
        s.batteryVoltage = static_cast<int>(std::lround(bv));
    }
    s.mainsFailed = f.onBattery ? 1 : 0;
    s.batteryLow = f.lowBattery ? 1 : 0;
    s.onBypass = f.bypass ? 1 : 0;
    s.upsFailed = f.alarm ? 1 : 0;
    s.upsType = 0;
    const std::string* test = Find(vars, "ups.test.result");
    s.selfTestRunning =
        (f.calibrating || (test != nullptr && test->find("progress") != std::string::npos)) ? 1 : 0;
    s.shutdownActive = (f.off || f.forcedShutdown) ? 1 : 0;
    const std::string* beeper = Find(vars, "ups.beeper.status");
    s.beeperOn = (beeper != nullptr && *beeper == "enabled") ? 1 : 0;
    s.overload = f.overload ? 1 : 0;
    s.overheat = 0;
    s.boost = f.boost ? 1 : 0;
    s.buck = f.trim ? 1 : 0;
    s.outputOff = f.off ? 1 : 0;
    s.replaceBattery = f.replaceBattery ? 1 : 0;
    double runtime;
    if (Number(vars, "battery.runtime", runtime) && runtime >= 0 && runtime < 1e7) {
        s.runtimeSeconds = static_cast<int>(std::lround(runtime));
    }
    return true;
}

int CRemoteDriver::Command(const UpsCommand& command) {
    const char* name = nullptr;
    switch (command.kind) {
        case UpsCommandKind::TestQuick:
            name = "test.battery.start.quick";
            break;
        case UpsCommandKind::TestUntilLow:
            name = "test.battery.start.deep";
            break;
        case UpsCommandKind::CancelTest:
            name = "test.battery.stop";
            break;
        case UpsCommandKind::CancelTurnOff:
            name = "shutdown.stop";
            break;
        case UpsCommandKind::BeeperToggle:
            name = "beeper.toggle";
            break;
        case UpsCommandKind::TestMinutes:
        case UpsCommandKind::TurnOff:
        case UpsCommandKind::TurnOffRestore:
            break;
    }
    if (name == nullptr) {
        WatchLine(kModule, kWatchWarning,
                  "remote UPS: command %s not sent, the server's computer controls that UPS\n",
                  UpsCommandName(command.kind));
        return 0;
    }
    std::string reply;
    if (m_fd < 0 && !Connect()) {
        return 0;
    }
    if (!Request("INSTCMD " + m_ups + " " + name, reply)) {
        return 0;
    }
    if (reply.rfind("OK", 0) != 0) {
        WatchLine(kModule, kWatchWarning, "remote UPS refused %s: %s\n", name, reply.c_str());
        return 0;
    }
    WatchLine(kModule, kWatchProgress, "remote UPS: %s sent\n", name);
    return 1;
}
