// Running the real AwService for a benchmark: a private program directory
// (the shipped database, settings the caller gives), runtime directory and
// channel namespace, the refusing power backend (a benchmark never asks for
// a power-off), stopped by its process id.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/upssimfixture.h"

extern char** environ;

namespace benchrun {

class CService {
public:
    // tag names the namespace; settings is the whole settings file.
    CService(const std::string& tag, const std::string& settings) {
        char pattern[] = "/tmp/aw_bench_svc_XXXXXX";
        m_dir = mkdtemp(pattern);
        m_dir += "/";
        std::error_code error;
        std::filesystem::copy_file(upssim::ProgramDir() + "gridwarden.mdb",
                                   m_dir + "gridwarden.mdb", error);
        std::filesystem::create_directory(m_dir + "run", error);
        std::ofstream(m_dir + "ampwarden.ini") << settings;
        m_namespace = "bench_" + tag + "_" + std::to_string(getpid()) + "_";
    }
    ~CService() {
        Stop();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // The namespace this process must use to meet the service's channel.
    const std::string& Namespace() const { return m_namespace; }
    const std::string& Dir() const { return m_dir; }

    bool Start() {
        const std::string program = upssim::ProgramDir() + "AwService";
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("AMPWARDEN_", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("AMPWARDEN_HOME=" + m_dir);
        env.push_back("AMPWARDEN_RUNTIME_DIR=" + m_dir + "run");
        env.push_back("AMPWARDEN_NAMESPACE=" + m_namespace);
        env.push_back("AMPWARDEN_POWER_BACKEND=refuse");
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = m_dir + "service.out";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        bool ok = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }
    pid_t Pid() const { return m_pid; }
    void Stop() {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 300 && waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i == 299) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
        m_pid = -1;
    }

private:
    std::string m_dir;
    std::string m_namespace;
    pid_t m_pid = -1;
};

}  // namespace benchrun
