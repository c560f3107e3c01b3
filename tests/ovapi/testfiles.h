// Small file helpers for the OvAPI tests: a private temporary directory that
// is removed with everything in it, and whole-file read and write.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

class TestDir {
public:
    TestDir() {
        char tmpl[] = "/tmp/aw_ovapi_XXXXXX";
        char* made = mkdtemp(tmpl);
        path_ = made == nullptr ? std::string() : std::string(made) + "/";
    }
    ~TestDir() {
        if (!path_.empty()) {
            nftw(
                path_.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    // The directory with a trailing '/'.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline bool FileExists(const std::string& file) {
    return access(file.c_str(), F_OK) == 0;
}
