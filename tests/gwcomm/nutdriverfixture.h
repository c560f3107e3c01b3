// NUT's own serial Megatec driver (nutdrv_qx) on a terminal, behind NUT's
// upsd on a loopback port, both started in a private directory and stopped
// by their process ids. The tests and benches point it at upssim to see the
// simulator as a NUT user's driver sees it, and to measure that driver
// beside ours.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "netfixture.h"

namespace nutdrv {

constexpr const char* kDriver = "/lib/nut/nutdrv_qx";
constexpr const char* kUpsd = "/lib/nut/upsd";
constexpr const char* kUpsc = "/usr/bin/upsc";
// The name the UPS has in ups.conf.
constexpr const char* kName = "sim";

inline bool Installed() {
    return gwnet::Executable(kDriver) && gwnet::Executable(kUpsd);
}

class NutDriver {
public:
    NutDriver() = default;
    ~NutDriver() { Stop(); }
    NutDriver(const NutDriver&) = delete;
    NutDriver& operator=(const NutDriver&) = delete;

    // Starts the driver on the terminal with the protocol ("megatec", "q1")
    // and poll interval (seconds), then upsd. The driver reads the status
    // at every poll but the measurements only every fullPollSeconds (0: its
    // default, 30 s). users: upsd.users (none by default). False when either
    // did not come up (their output is in Dir()/driver.log and upsd.log).
    bool Start(const std::string& terminal, const std::string& protocol, int pollSeconds,
               int fullPollSeconds = 0, const std::string& users = "") {
        m_dir = gwnet::TempDir();
        if (m_dir.empty()) {
            return false;
        }
        mkdir((m_dir + "/state").c_str(), 0700);
        m_port = gwnet::FreePort();
        gwnet::WriteFile(
            m_dir + "/ups.conf",
            std::string("[") + kName + "]\n driver = nutdrv_qx\n port = " + terminal +
                "\n protocol = " + protocol + "\n pollinterval = " + std::to_string(pollSeconds) +
                "\n" +
                (fullPollSeconds > 0 ? " pollfreq = " + std::to_string(fullPollSeconds) + "\n"
                                     : std::string()));
        gwnet::WriteFile(m_dir + "/upsd.conf", "LISTEN 127.0.0.1 " + std::to_string(m_port) + "\n");
        gwnet::WriteFile(m_dir + "/upsd.users", users);
        const std::vector<std::string> env = {"NUT_CONFPATH=" + m_dir,
                                              "NUT_STATEPATH=" + m_dir + "/state",
                                              "NUT_ALTPIDPATH=" + m_dir + "/state"};
        std::vector<std::string> asRoot;
        if (geteuid() == 0) {
            asRoot = {"-u", "root"};
        }
        std::vector<std::string> driver = {kDriver, "-a", kName, "-F"};
        driver.insert(driver.end(), asRoot.begin(), asRoot.end());
        m_driverPid = gwnet::Spawn(driver, env, m_dir + "/driver.log");
        if (m_driverPid <= 0) {
            return false;
        }
        // The driver makes its socket once it has found the UPS.
        struct stat st {};
        const std::string socket = m_dir + "/state/nutdrv_qx-" + kName;
        for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (stat(socket.c_str(), &st) != 0) {
            return false;
        }
        std::vector<std::string> upsd = {kUpsd, "-F"};
        upsd.insert(upsd.end(), asRoot.begin(), asRoot.end());
        m_upsdPid = gwnet::Spawn(upsd, env, m_dir + "/upsd.log");
        if (m_upsdPid <= 0) {
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            gwnet::RawClient probe(m_port);
            if (probe.Connected()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop() {
        gwnet::Stop(m_upsdPid);
        gwnet::Stop(m_driverPid);
        if (!m_dir.empty()) {
            std::system(("rm -rf '" + m_dir + "'").c_str());
            m_dir.clear();
        }
    }

    // "sim@127.0.0.1:port", for upsc.
    std::string Target() const {
        return std::string(kName) + "@127.0.0.1:" + std::to_string(m_port);
    }
    int Port() const { return m_port; }
    const std::string& Dir() const { return m_dir; }
    pid_t DriverPid() const { return m_driverPid; }
    pid_t UpsdPid() const { return m_upsdPid; }

    // Every variable as upsc prints it ("name: value" lines).
    std::string Upsc() const { return gwnet::RunOutput({kUpsc, Target()}, m_dir + "/upsc.log"); }
    // Waits until upsc prints a line that begins with start ("ups.status:
    // OB"); the last output either way, after a line feed.
    bool WaitUpsc(const std::string& start, int timeoutMs, std::string* last = nullptr) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string all;
        bool found = false;
        do {
            all = "\n" + Upsc();
            found = all.find("\n" + start) != std::string::npos;
            if (!found) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        } while (!found && std::chrono::steady_clock::now() < end);
        if (last != nullptr) {
            *last = all;
        }
        return found;
    }

private:
    std::string m_dir;
    int m_port = 0;
    pid_t m_driverPid = -1;
    pid_t m_upsdPid = -1;
};

}  // namespace nutdrv
