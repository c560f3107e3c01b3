// The computers of a machine room as the room's tests and benchmarks start
// them: AwService with a program directory of its own (the shipped database,
// the power-off tool, its settings, the recording power backend, a channel
// namespace of its own), and NUT's upsmon as a secondary whose shutdown
// command only writes a file (in a mount namespace of its own, as its pid
// file is machine-wide).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "room/netroom.h"

namespace netroom {

inline constexpr const char* kUpsmon = "/lib/nut/upsmon";
inline constexpr const char* kUnshare = "/usr/bin/unshare";
inline constexpr int kUpsPort = 8259;

// The program directory of one AwService under dir (made here), with the
// settings text; the files of the build directory bin.
inline bool MakeServiceHome(const std::string& bin, const std::string& dir,
                            const std::string& settings) {
    std::error_code e;
    std::filesystem::create_directories(dir + "/run", e);
    std::filesystem::copy_file(bin + "gridwarden.mdb", dir + "/gridwarden.mdb", e);
    std::filesystem::create_symlink(bin + "Powerdown", dir + "/Powerdown", e);
    std::ofstream(dir + "/ampwarden.ini") << settings;
    return std::filesystem::exists(dir + "/gridwarden.mdb");
}

// The environment of that AwService: its directory, its own channel names
// (namespace is their prefix), and the power-off recorded in power.txt.
inline std::vector<std::string> ServiceEnvironment(const std::string& dir, const std::string& ns) {
    return {"AMPWARDEN_HOME=" + dir, "AMPWARDEN_RUNTIME_DIR=" + dir + "/run",
            "AMPWARDEN_NAMESPACE=" + ns, "AMPWARDEN_POWER_BACKEND=record:" + dir + "/power.txt"};
}

inline std::string ServicePowerFile(const std::string& dir) {
    return dir + "/power.txt";
}

// Settings of a computer that monitors the UPS served at server.
inline std::string MonitorSettings(const std::string& server, const std::string& code,
                                   int scanSeconds) {
    return "[CONFIG]\nlink=2\nip=" + server + "\nnetport=" + std::to_string(kUpsPort) +
           "\nnetver=" + code + "\n[WARNING]\nscantime=" + std::to_string(scanSeconds) + "\n";
}

// upsmon's configuration in dir: a secondary of ups@server, polling every
// pollSeconds, whose shutdown writes dir/nut-shutdown.
inline void WriteUpsmonConf(const std::string& dir, const std::string& server,
                            const std::string& code, int pollSeconds) {
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    const std::string file = dir + "/upsmon.conf";
    std::ofstream(file) << "MONITOR ups@" << server << ":" << kUpsPort << " 1 monitor " << code
                        << " secondary\nMINSUPPLIES 1\nSHUTDOWNCMD \"/bin/touch " << dir
                        << "/nut-shutdown\"\nPOLLFREQ " << pollSeconds << "\nPOLLFREQALERT "
                        << pollSeconds << "\nHOSTSYNC 15\nDEADTIME 15\nFINALDELAY 0\nPOWERDOWNFLAG "
                        << dir << "/killpower\n";
    chmod(file.c_str(), 0600);
}

inline std::string UpsmonShutdownFile(const std::string& dir) {
    return dir + "/nut-shutdown";
}

// The command line and environment that run upsmon on that configuration.
inline std::vector<std::string> UpsmonCommand(const std::string& dir) {
    return {kUnshare,
            "--mount",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount --bind \"$0\" /run/nut && exec \"$@\"",
            dir,
            kUpsmon,
            "-F",
            "-p",
            "-u",
            "root"};
}

inline std::vector<std::string> UpsmonEnvironment(const std::string& dir) {
    return {"NUT_CONFPATH=" + dir, "NUT_STATEPATH=" + dir, "NUT_ALTPIDPATH=" + dir};
}

// Removes the shared-memory objects whose names start with prefix (the
// channels and tables of the AwService instances of a room).
inline void RemoveSharedMemory(const std::string& prefix) {
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", e)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::filesystem::remove(entry.path(), e);
        }
    }
}

}  // namespace netroom
