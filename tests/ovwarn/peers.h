// Real peers for the senders' tests: Debian's Python (/usr/bin/python3, which
// has python3-aiosmtpd) running a server script of this folder on
// 127.0.0.1, the records it writes, a throw-away certificate, and ports that
// are down or that never answer.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

// A server script started for one test and stopped with it. port() is 0
// when it did not start.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args) {
        int out[2];
        int in[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        // The script ends when its standard input does, so a test that
        // crashes or is killed leaves no server behind.
        stdin_ = in[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(AW_PEER_DIR) + "/" + script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        // The script prints its port once it listens.
        std::string line;
        pollfd p = {out[0], POLLIN, 0};
        while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buf[64];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~PythonPeer() {
        if (stdin_ >= 0) {
            close(stdin_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int stdin_ = -1;
};

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The n-th record (from 1) a script wrote into dir, as name -> values;
// empty when it has not appeared within waitMs.
inline std::multimap<std::string, std::string> ReadRecord(const std::string& dir, int n,
                                                          int waitMs = 5000) {
    const std::string file = dir + std::to_string(n) + ".txt";
    for (int waited = 0; !FileExists(file) && waited < waitMs; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::multimap<std::string, std::string> fields;
    std::string text = ReadText(file);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            fields.emplace(line.substr(0, tab), FromHex(line.substr(tab + 1)));
        }
        start = end + 1;
    }
    return fields;
}

inline std::string Field(const std::multimap<std::string, std::string>& record,
                         const std::string& name) {
    const auto it = record.find(name);
    return it == record.end() ? std::string("<missing>") : it->second;
}

// A certificate for 127.0.0.1 and localhost, made with openssl for this
// test alone: cert.pem and key.pem in dir. False when openssl failed.
inline bool MakeCertificate(const TempDir& dir) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        dir.file("key.pem") + "' -out '" + dir.file("cert.pem") + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && FileExists(dir.file("cert.pem"));
}

// A loopback port with a listener that never accepts: the connection is
// made (by the kernel) and then nothing is ever said.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~SilentPort() { close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that nothing listens on (connections are refused).
inline int DownPort() {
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
