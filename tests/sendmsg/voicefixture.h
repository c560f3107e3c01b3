// Shared ground of the voice announcer's tests: a program directory of the
// test's own (settings with the modem's port, markers, result log), voice
// files written with libsndfile, and a voice modem on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "gwwarn/warnresultlog.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "support/ptymodem.h"
#include "support/tempdir.h"

namespace voicetest {

inline const std::string& OwnNamespace() {
    static const std::string ns = UseOwnNamespace("t_sendmsg_");
    return ns;
}

inline std::string TestChannel() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Test\\") + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(getpid()) + ".voice";
}

// Writes a sine of hz at rate for ms as 16-bit PCM WAV with channels.
inline bool WriteWave(const std::string& path, int rate, int channels, int ms, double hz = 440) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        return false;
    }
    const int frames = rate * ms / 1000;
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate));
        }
    }
    sf_writef_float(f, samples.data(), frames);
    sf_close(f);
    return true;
}

class VoiceHome : public ProgramHome {
public:
    VoiceHome() : ProgramHome("sendmsg") {
        OwnNamespace();
        setenv("AMPWARDEN_RUNTIME_DIR", path().c_str(), 1);
        WriteDefaultSettings(file(kSettingsFileName));
    }
    ~VoiceHome() { unsetenv("AMPWARDEN_RUNTIME_DIR"); }
    void MapPort(int port, const std::string& device) {
        OvWriteProfileString("PORTS", ("COM" + std::to_string(port)).c_str(), device.c_str(),
                             file(kSettingsFileName).c_str());
    }
    std::vector<CWarnResultLog::Record> Results() const {
        return CWarnResultLog(file("Ampwarden.log")).Read();
    }
};

}  // namespace voicetest

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace voicetest {

// A program run by the test, killed if it is still running at the end.
class Process {
public:
    explicit Process(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
    }
    ~Process() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    // The exit status once the program ended within timeoutMs; -1 when it
    // still runs, -2 when it ended otherwise.
    int Wait(int timeoutMs) {
        for (int waited = 0; m_pid > 0 && waited <= timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace voicetest
