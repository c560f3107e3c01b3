// A real MQTT broker for the publisher's tests: Debian's mosquitto on a free
// loopback port of its own, with a configuration file in a private
// directory, started and stopped (or killed) by the test, on plain TCP or
// TLS with a throw-away authority made by openssl; mosquitto_sub, the
// broker's own client, as the subscriber whose lines the test reads, and
// mosquitto_pub as a client that publishes.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <string>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

namespace mqtttest {

inline pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline void End(pid_t& pid, int sig) {
    if (pid > 0) {
        kill(pid, sig);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Whether something listens on the loopback port.
inline bool Listens(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return up;
}

class Broker {
public:
    // extra: more lines of mosquitto.conf.
    explicit Broker(const std::string& extra = "") : m_port(FreePort()) {
        WriteText(m_dir.file("mosquitto.conf"), "listener " + std::to_string(m_port) +
                                                    " 127.0.0.1\nallow_anonymous true\n"
                                                    "persistence false\n" +
                                                    extra);
        Start();
    }
    ~Broker() { End(m_pid, SIGTERM); }
    bool Start() {
        m_pid = Spawn({"/usr/sbin/mosquitto", "-c", m_dir.file("mosquitto.conf")},
                      m_dir.file("broker.log"));
        for (int i = 0; i < 250 && !Listens(m_port); ++i) {
            usleep(20000);
        }
        return Listens(m_port);
    }
    void Kill() { End(m_pid, SIGKILL); }
    int Port() const { return m_port; }
    std::string Url(bool tls = false) const {
        return std::string(tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(m_port);
    }
    std::string Log() const { return ReadText(m_dir.file("broker.log")); }

private:
    TempDir m_dir{"broker"};
    int m_port;
    pid_t m_pid = -1;
};

// A throw-away authority and the certificate it signed for 127.0.0.1, with
// its key; and a second authority that did not sign it. Made with openssl.
class TlsFiles {
public:
    TlsFiles() {
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string ca =
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=keyCertSign,cRLSign";
        WriteText(m_dir.file("ext"), "subjectAltName=IP:127.0.0.1\n");
        const std::string d = m_dir.path();
        const std::string script =
            "cd " + d + " && openssl req -x509" + ec + ca +
            " -keyout ca.key -out ca.pem -days 2 -subj /CN=aw-test-ca && openssl req -x509" + ec +
            ca + " -keyout other.key -out other.pem -days 2 -subj /CN=aw-other-ca && openssl req" +
            ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && openssl x509 -req" +
            " -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2" +
            " -extfile ext";
        m_ok = std::system(("(" + script + ") > " + d + "openssl.log 2>&1").c_str()) == 0;
    }
    bool ok() const { return m_ok; }
    std::string Log() const { return ReadText(m_dir.file("openssl.log")); }
    std::string Authority() const { return m_dir.file("ca.pem"); }
    std::string OtherAuthority() const { return m_dir.file("other.pem"); }
    // The lines of mosquitto.conf that make its listener speak TLS. The
    // broker reads its key after it leaves root for its own account, which
    // cannot enter the private directory: it stays this test's user.
    std::string ListenerLines() const {
        const passwd* me = getpwuid(getuid());
        return "cafile " + Authority() + "\ncertfile " + m_dir.file("server.pem") + "\nkeyfile " +
               m_dir.file("server.key") + "\nuser " + std::string(me ? me->pw_name : "root") + "\n";
    }

private:
    TempDir m_dir{"tls"};
    bool m_ok = false;
};

// mosquitto_sub on topic, one line per message: "topic retained payload"
// (retained 1 or 0), in the file Lines() reads; extra: more of its
// arguments (--cafile).
class Subscriber {
public:
    Subscriber(const Broker& broker, const std::string& topic, bool retainedOnly = false,
               const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"mosquitto_sub",
                                         "-h",
                                         "127.0.0.1",
                                         "-p",
                                         std::to_string(broker.Port()),
                                         "-t",
                                         topic,
                                         "-F",
                                         "%t %r %p",
                                         "-q",
                                         "1"};
        if (retainedOnly) {
            args.push_back("--retained-only");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = Spawn(args, m_dir.file("lines"));
    }
    ~Subscriber() { End(m_pid, SIGTERM); }
    std::string Lines() const { return ReadText(m_dir.file("lines")); }

private:
    TempDir m_dir{"sub"};
    pid_t m_pid = -1;
};

// mosquitto_pub: one message, QoS 1, as client id; true once the broker
// has it.
inline bool Publish(const Broker& broker, const std::string& clientId, const std::string& topic,
                    const std::string& payload, bool retain = false) {
    TempDir dir("pub");
    std::vector<std::string> args = {"mosquitto_pub",
                                     "-h",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(broker.Port()),
                                     "-i",
                                     clientId,
                                     "-q",
                                     "1",
                                     "-t",
                                     topic,
                                     "-m",
                                     payload};
    if (retain) {
        args.push_back("-r");
    }
    const pid_t pid = Spawn(args, dir.file("out"));
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace mqtttest
