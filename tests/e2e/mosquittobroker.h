// A real MQTT broker for the publisher's tests: Debian's mosquitto on a free
// loopback port of its own, with a configuration file in a private
// directory, started and stopped (or killed) by the test; and mosquitto_sub,
// the broker's own client, as the subscriber whose lines the test reads.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }
    std::string Log() const { return ReadText(m_dir.file("broker.log")); }

private:
    TempDir m_dir{"broker"};
    int m_port;
    pid_t m_pid = -1;
};

// mosquitto_sub on topic, one line per message: "topic retained payload"
// (retained 1 or 0), in the file Lines() reads.
class Subscriber {
public:
    Subscriber(const Broker& broker, const std::string& topic, bool retainedOnly = false) {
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
        m_pid = Spawn(args, m_dir.file("lines"));
    }
    ~Subscriber() { End(m_pid, SIGTERM); }
    std::string Lines() const { return ReadText(m_dir.file("lines")); }

private:
    TempDir m_dir{"sub"};
    pid_t m_pid = -1;
};

}  // namespace mqtttest
