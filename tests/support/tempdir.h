// Test support shared by every module's tests: a private temporary directory
// that goes with everything in it, one that is the program directory
// (AMPWARDEN_HOME) while it lives, a namespace of the test process's own,
// and whole-file read and write. Plain C++ and POSIX only, so that tests of
// any library can use it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// A directory of its own under /tmp, "/tmp/aw_<tag>_XXXXXX/", removed with
// what it holds when the object goes. path() is empty when it could not be
// made (tests assert ok()).
class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") {
        std::string pattern = "/tmp/aw_" + tag + "_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern + "/";
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    // The directory with a trailing '/'.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// A temporary directory that is the program directory (AMPWARDEN_HOME) from
// its making to its end.
class ProgramHome : public TempDir {
public:
    explicit ProgramHome(const std::string& tag = "home") : TempDir(tag) {
        setenv("AMPWARDEN_HOME", path().c_str(), 1);
    }
    ~ProgramHome() { unsetenv("AMPWARDEN_HOME"); }
};

// Makes AMPWARDEN_NAMESPACE this process's own (what the test runner set,
// or fallback, followed by the process id), so that the shared tables of
// test processes running at the same time stay apart. Returns the new one.
inline std::string UseOwnNamespace(const std::string& fallback) {
    const char* ns = std::getenv("AMPWARDEN_NAMESPACE");
    const std::string own =
        (ns == nullptr ? fallback : std::string(ns)) + std::to_string(getpid()) + "_";
    setenv("AMPWARDEN_NAMESPACE", own.c_str(), 1);
    return own;
}

// The whole file; empty when it cannot be read.
inline std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the file with text, byte for byte.
inline void WriteText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline bool FileExists(const std::string& file) {
    return access(file.c_str(), F_OK) == 0;
}
