// warn_latency_bench: how long the warning engine takes from a status item
// sent by another process to item 259 back at that process, with event
// recording on (the shipped SQLite database) and three active definitions
// per event: a pop-up, a network message to a loopback UDP port and an
// e-mail to an SMTP server on loopback. Deliveries run on the channel
// workers, so they are not on the path to 259; the pop-up is.
//
// Baseline in the same run: the engine's bare round trip between the same
// two processes (a ping answered by a member in the engine's process).
// Goal: the 99th percentile of the time to 259 is under 5 ms.
//
// Second run in the same process: the same events with a webhook receiver
// (a loopback HTTP server) added to each event and the publisher sending to
// a real MQTT broker (Debian's mosquitto on a loopback port). Goal: its p99
// stays within 1.2 times the first run's.
//
//   warn_latency_bench [events (1000)] [pause between events, ms (5)]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwpublish/gwpublish.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovdb/ovdb.h"

extern char** environ;

namespace {

constexpr UINT kPing = 62101;
constexpr UINT kPong = 62102;

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// ---- the other process: sends and times --------------------------------------

class CTimer : public COvLMsg {
public:
    ~CTimer() override { LeaveEngine(); }
    void OnReceive(COvfDataGroup* group, UINT) override {
        const std::int64_t now = NowNs();
        if (group->GetIndex(kPong) >= 0 || group->GetIndex(kItemEventWarned) >= 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_answeredAt = now;
            ++m_answers;
            m_changed.notify_all();
        }
    }
    // Sends the group and waits for the next answer; the time in ms, or -1.
    double RoundTrip(const COvfDataGroup& group) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::uint64_t before = m_answers;
        const std::int64_t sent = NowNs();
        SendMsg(group, 0);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return m_answers > before; })) {
            return -1;
        }
        return static_cast<double>(m_answeredAt - sent) / 1e6;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_answeredAt = 0;
    std::uint64_t m_answers = 0;
};

int RunSender(const char* channel, int events, int pauseMs) {
    CTimer timer;
    if (!timer.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    std::vector<double> bare, warned;
    for (int i = 0; i < events + 50; ++i) {
        COvfDataGroup ping;
        ping.Add(i, kPing);
        const double ms = timer.RoundTrip(ping);
        if (ms < 0) {
            return 3;
        }
        if (i >= 50) {
            bare.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    // The mains were normal at the start; each change from then on begins an
    // event (1058 failed, 1074 back).
    COvfDataGroup normal;
    normal.Add(0, kItemMainsFailed);
    timer.SendMsg(normal, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < events; ++i) {
        COvfDataGroup status;
        status.Add(i % 2 == 0 ? 1 : 0, kItemMainsFailed);
        const double ms = timer.RoundTrip(status);
        if (ms < 0) {
            return 4;
        }
        warned.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f\n", Percentile(bare, 0.5), Percentile(bare, 0.99),
                *std::max_element(bare.begin(), bare.end()), Percentile(warned, 0.5),
                Percentile(warned, 0.99), *std::max_element(warned.begin(), warned.end()));
    return 0;
}

// ---- the engine's process: loopback peers and the echo member ---------------

// Answers every ping with a pong: the engine's bare round trip.
class CEcho : public COvLMsg {
public:
    ~CEcho() override { LeaveEngine(); }
    void OnReceive(COvfDataGroup* group, UINT) override {
        if (int at = group->GetIndex(kPing); at >= 0) {
            COvfDataGroup pong;
            pong.Add(group->GetAt(at).Get_int(), kPong);
            SendMsg(pong, 0);
        }
    }
};

int Listen(int type, int* port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && listen(fd, 16) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// The least SMTP server that takes messages: every command answered as a
// mail server would, the message text read to its final dot and dropped.
void ServeSmtp(int listener, std::atomic<bool>& stop, std::atomic<int>& delivered) {
    while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        auto say = [fd](const char* text) { return write(fd, text, std::strlen(text)) > 0; };
        say("220 bench ESMTP\r\n");
        std::string buffer;
        bool data = false;
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                if (data) {
                    if (line == ".") {
                        data = false;
                        ++delivered;
                        say("250 OK\r\n");
                    }
                    continue;
                }
                if (line.rfind("EHLO", 0) == 0) {
                    say("250-bench\r\n250 8BITMIME\r\n");
                } else if (line.rfind("DATA", 0) == 0) {
                    data = true;
                    say("354 go on\r\n");
                } else if (line.rfind("QUIT", 0) == 0) {
                    say("221 bye\r\n");
                    break;
                } else {
                    say("250 OK\r\n");
                }
            }
        }
        close(fd);
    }
}

// The least HTTP server that answers a webhook: reads the request to the
// end of its body and says 200.
void ServeHttp(int listener, std::atomic<bool>& stop, std::atomic<int>& posted) {
    while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::string request;
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            request.append(chunk, static_cast<std::size_t>(n));
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) {
                continue;
            }
            const std::size_t length = request.find("Content-Length: ");
            const std::size_t body = length == std::string::npos
                                         ? 0
                                         : std::strtoul(request.c_str() + length + 16, nullptr, 10);
            if (request.size() >= end + 4 + body) {
                break;
            }
        }
        const char* ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (write(fd, ok, std::strlen(ok)) > 0) {
            ++posted;
        }
        close(fd);
    }
}

void DrainUdp(int fd, std::atomic<bool>& stop, std::atomic<int>& received) {
    char buffer[2048];
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) {
            ++received;
        }
    }
}

bool Define(COvDB& db, int event, int type, const char* target) {
    const std::string sql =
        "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, "
        "wd_active) VALUES (" +
        std::to_string(event) + "," + std::to_string(type) + ",'bench','" + target +
        "','Mains changed','The mains changed.',1,1)";
    return db.ExecuteSQL(sql.c_str()) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "sender") == 0) {
        return RunSender(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int pauseMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;

    char pattern[] = "/tmp/aw_warnbench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string home = std::string(pattern) + "/";
    setenv("AMPWARDEN_HOME", home.c_str(), 1);
    setenv("AMPWARDEN_RUNTIME_DIR", home.c_str(), 1);
    setenv("AMPWARDEN_NAMESPACE", ("bench" + std::to_string(getpid()) + "_").c_str(), 1);
    std::filesystem::copy_file(AW_BUILT_DATABASE, home + "gridwarden.mdb");
    const std::string ini = home + kSettingsFileName;
    WriteDefaultSettings(ini);

    std::atomic<bool> stop{false};
    std::atomic<int> mails{0}, datagrams{0};
    int smtpPort = 0, udpPort = 0;
    const int smtp = Listen(SOCK_STREAM, &smtpPort);
    const int udp = Listen(SOCK_DGRAM, &udpPort);
    if (smtp < 0 || udp < 0) {
        std::fprintf(stderr, "no loopback ports\n");
        return 1;
    }
    std::thread smtpThread(ServeSmtp, smtp, std::ref(stop), std::ref(mails));
    std::thread udpThread(DrainUdp, udp, std::ref(stop), std::ref(datagrams));
    OvWriteProfileString("WARNING", "netmsgbroadcast", "127.0.0.1", ini.c_str());
    OvWriteProfileString("WARNING", "netmsgport", std::to_string(udpPort).c_str(), ini.c_str());

    {
        COvDB db;
        if (!db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home + "gridwarden.mdb")
                            .c_str()) ||
            !db.ExecuteSQL("DELETE FROM T_WarnDef")) {
            std::fprintf(stderr, "cannot prepare the database\n");
            return 1;
        }
        for (int event : {1058, 1074}) {
            if (!Define(db, event, 6, "1") || !Define(db, event, 5, " ") ||
                !Define(db, event, 3, "bench@example.org")) {
                std::fprintf(stderr, "cannot add the definitions\n");
                return 1;
            }
        }
    }

    const std::string channel = "Bench\\warn." + std::to_string(getpid());
    COvLMsg service;
    CEcho echo;
    if (!service.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) ||
        !echo.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128)) {
        std::fprintf(stderr, "cannot join the channel\n");
        return 1;
    }
    COvfDataGroup settings;
    for (UINT id : {kItemIsWindow, kItemIsBroadcast, kItemIsEmail, kItemRecordEvents}) {
        settings.Add(1, id);
    }
    settings.Add(30, kItemIdleTime);
    settings.Add(("127.0.0.1:" + std::to_string(smtpPort)).c_str(), kItemSmtpAddr);
    settings.Add("ups@example.org", kItemSendEmaill);
    service.SendMsg(settings, 0);

    GwWarnOptions options;
    options.channel = channel;
    options.voiceChannel = channel + ".voice";
    options.connectPauseMs = 0;
    options.loadPauseMs = 0;
    auto warn = std::make_unique<CGwWarn>(options);
    if (warn->Initialize() != 1) {
        std::fprintf(stderr, "the warning engine did not start\n");
        return 1;
    }

    auto runSender = [&](std::string* report, int* status) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        const std::string eventsText = std::to_string(events), pauseText = std::to_string(pauseMs);
        std::vector<char*> args = {
            const_cast<char*>(self.c_str()),      const_cast<char*>("sender"),
            const_cast<char*>(channel.c_str()),   const_cast<char*>(eventsText.c_str()),
            const_cast<char*>(pauseText.c_str()), nullptr};
        pid_t child = -1;
        if (posix_spawn(&child, self.c_str(), &actions, nullptr, args.data(), environ) != 0) {
            return false;
        }
        close(out[1]);
        char chunk[256];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
            report->append(chunk, static_cast<std::size_t>(n));
        }
        close(out[0]);
        posix_spawn_file_actions_destroy(&actions);
        waitpid(child, status, 0);
        return true;
    };
    std::string report;
    int status = 0;
    if (!runSender(&report, &status)) {
        return 1;
    }

    // The second run: a webhook receiver of each event, and the publisher
    // sending every change to a real broker.
    std::atomic<int> posts{0};
    int httpPort = 0;
    const int http = Listen(SOCK_STREAM, &httpPort);
    std::thread httpThread(ServeHttp, http, std::ref(stop), std::ref(posts));
    int brokerPort = 0;
    close(Listen(SOCK_STREAM, &brokerPort));
    std::ofstream(home + "mosquitto.conf")
        << ("listener " + std::to_string(brokerPort) + " 127.0.0.1\nallow_anonymous true\n");
    pid_t broker = -1;
    {
        const std::string conf = home + "mosquitto.conf";
        std::vector<char*> brokerArgs = {const_cast<char*>("/usr/sbin/mosquitto"),
                                         const_cast<char*>("-c"), const_cast<char*>(conf.c_str()),
                                         nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&broker, brokerArgs[0], &quiet, nullptr, brokerArgs.data(), environ) != 0) {
            std::fprintf(stderr, "mosquitto did not start\n");
            return 1;
        }
        posix_spawn_file_actions_destroy(&quiet);
    }
    OvWriteProfileString("MQTT", "broker",
                         ("mqtt://127.0.0.1:" + std::to_string(brokerPort)).c_str(), ini.c_str());
    {
        COvDB db;
        db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home + "gridwarden.mdb").c_str());
        const std::string url = "http://127.0.0.1:" + std::to_string(httpPort) + "/hook";
        for (int event : {1058, 1074}) {
            Define(db, event, 8, url.c_str());
        }
    }
    COvfDataGroup reload;
    reload.Add(1, kItemSoundReload);
    service.SendMsg(reload, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    CGwPublish::Options publishOptions;
    publishOptions.channel = channel;
    auto publish = std::make_unique<CGwPublish>(publishOptions);
    publish->Initialize();
    for (int i = 0; i < 250 && !(publish->Link() && publish->Link()->Connected()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool brokerUp = publish->Link() && publish->Link()->Connected();
    std::string withReport;
    int withStatus = 0;
    if (!runSender(&withReport, &withStatus)) {
        return 1;
    }
    for (int i = 0; i < 400 && posts < events; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    publish.reset();
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);

    // Let the workers finish what is queued before counting.
    for (int i = 0; i < 200 && (mails < events || datagrams < events); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    warn.reset();
    const std::size_t records = CWarnResultLog(home + "Ampwarden.log").Read().size();
    stop = true;
    smtpThread.join();
    udpThread.join();
    httpThread.join();
    std::filesystem::remove_all(home);

    double bare50, bare99, bareMax, warn50, warn99, warnMax;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(report.c_str(), "%lf %lf %lf %lf %lf %lf", &bare50, &bare99, &bareMax, &warn50,
                    &warn99, &warnMax) != 6) {
        std::fprintf(stderr, "the sending process failed (%d)\n", WEXITSTATUS(status));
        return 1;
    }
    std::printf("engine bare round trip, %d pings: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                events, bare50, bare99, bareMax);
    std::printf(
        "status item -> 259, %d events (recorded, 3 definitions each): median %.3f ms, p99 %.3f "
        "ms, max %.3f ms\n",
        events, warn50, warn99, warnMax);
    std::printf("delivered by the workers: %d e-mails, %d network messages; %zu result records\n",
                mails.load(), datagrams.load(), records);
    std::printf("goal p99 < 5 ms: %s\n", warn99 < 5.0 ? "met" : "NOT met");
    double w50, w99, wMax, with50, with99, withMax;
    if (!WIFEXITED(withStatus) || WEXITSTATUS(withStatus) != 0 ||
        std::sscanf(withReport.c_str(), "%lf %lf %lf %lf %lf %lf", &w50, &w99, &wMax, &with50,
                    &with99, &withMax) != 6) {
        std::fprintf(stderr, "the second sending process failed\n");
        return 1;
    }
    std::printf(
        "with a webhook receiver and MQTT (broker %s): status item -> 259 median %.3f ms, p99 "
        "%.3f ms, max %.3f ms; %d webhooks posted\n",
        brokerUp ? "connected" : "NOT connected", with50, with99, withMax, posts.load());
    const double ratio = warn99 > 0 ? with99 / warn99 : 0;
    std::printf("goal p99 with them within 1.2x of without (%.3f / %.3f = %.2f): %s\n", with99,
                warn99, ratio, ratio <= 1.2 ? "met" : "NOT met");
    return warn99 < 5.0 && ratio <= 1.2 && brokerUp ? 0 : 2;
}
