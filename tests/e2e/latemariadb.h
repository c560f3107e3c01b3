// A MariaDB server of one test's own, started and stopped when the test
// says, on the same data each time: made once (mariadb-install-db, a user
// and a database with the service's tables by awdbinit), then down while
// the program under test starts, and up later, as a machine's own server
// comes up after the programs that use it at boot. It listens on a Unix
// socket of its directory only, never on the network.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2efixture.h"

extern char** environ;

namespace e2e {

class CLateMariaDb {
public:
    static constexpr const char* kDatabase = "awlate";
    static constexpr const char* kUser = "awlate";

    explicit CLateMariaDb(std::string dir) : m_dir(std::move(dir)) {
        while (m_dir.size() > 1 && m_dir.back() == '/') {
            m_dir.pop_back();
        }
    }
    ~CLateMariaDb() { Stop(); }
    CLateMariaDb(const CLateMariaDb&) = delete;
    CLateMariaDb& operator=(const CLateMariaDb&) = delete;

    // Whether the server, its installer and its client are on this machine.
    static bool Installed() {
        return access(kServer, X_OK) == 0 && !Which("mariadb-install-db").empty() &&
               !Which("mariadb").empty();
    }

    std::string Socket() const { return m_dir + "/mariadb.sock"; }
    std::string Password() const { return "late-" + std::to_string(getpid()); }
    // The service's [DATABASE] section for this server.
    std::string Section() const {
        return "[DATABASE]\nbackend=mysql\nhost=" + Socket() + "\nport=0\nname=" + kDatabase +
               "\nuser=" + kUser + "\npassword=" + Password() + "\n";
    }

    // The data directory, the user and the database with every table and
    // the catalogue, made with the server up; it is left down.
    bool Make() {
        const std::string install = Which("mariadb-install-db") +
                                    " --no-defaults --auth-root-authentication-method=normal "
                                    "--skip-test-db --datadir=" +
                                    m_dir + "/data" + AsUser() + " >" + m_dir + "/install.log 2>&1";
        if (std::system(install.c_str()) != 0 || !Start()) {
            return false;
        }
        const std::string user = std::string("'") + kUser + "'@'localhost'";
        const bool made =
            Sql(std::string("CREATE DATABASE ") + kDatabase +
                " CHARACTER SET utf8mb4; CREATE USER " + user + " IDENTIFIED BY '" + Password() +
                "'; GRANT ALL PRIVILEGES ON " + kDatabase + ".* TO " + user + ";") &&
            std::system((CHome::Bin() + "awdbinit --schema " + AW_SOURCE_DIR +
                         "/data/schema.sql --catalogue " + AW_SOURCE_DIR +
                         "/data/catalogue.sql --mysql " + Socket() + " 0 " + kUser + " " +
                         Password() + " " + kDatabase + " >" + m_dir + "/awdbinit.log 2>&1")
                            .c_str()) == 0;
        Stop();
        return made;
    }

    // Starts the server and waits until it answers (false: it did not
    // within timeoutMs, see its log).
    bool Start(int timeoutMs = 60000) {
        std::vector<std::string> args = {kServer,
                                         "--no-defaults",
                                         "--datadir=" + m_dir + "/data",
                                         "--socket=" + Socket(),
                                         "--skip-networking",
                                         "--pid-file=" + m_dir + "/mariadb.pid",
                                         "--log-error=" + m_dir + "/mariadb.log",
                                         "--innodb-buffer-pool-size=16M",
                                         "--innodb-log-file-size=16M",
                                         "--innodb-flush-log-at-trx-commit=2",
                                         "--character-set-server=utf8mb4",
                                         "--collation-server=utf8mb4_general_ci"};
        if (geteuid() == 0) {
            args.push_back("--user=root");
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&m_pid, kServer, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            if (Sql("SELECT 1")) {
                return true;
            }
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Stops the server (a clean shutdown; killed if it takes over 60 s).
    void Stop() {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_pid = -1;
    }

    // Runs statements as the server's root through its socket.
    bool Sql(const std::string& statements) const {
        const std::string command = Which("mariadb") + " --no-defaults --socket=" + Socket() +
                                    " -uroot -e \"" + statements + "\" >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

private:
    static constexpr const char* kServer = "/usr/sbin/mariadbd";

    static std::string Which(const std::string& name) {
        for (const char* dir : {"/usr/bin/", "/usr/sbin/"}) {
            if (access((dir + name).c_str(), X_OK) == 0) {
                return dir + name;
            }
        }
        return "";
    }
    static std::string AsUser() { return geteuid() == 0 ? " --user=root" : ""; }

    std::string m_dir;
    pid_t m_pid = -1;
};

}  // namespace e2e
