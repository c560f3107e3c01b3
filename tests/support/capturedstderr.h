// Standard error of the test process, sent to a file while the object lives,
// for tests that check what the watch log wrote there (messages of level 400
// and more reach standard error without any settings).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/tempdir.h"

class CapturedStderr {
public:
    CapturedStderr() : file_(dir_.file("stderr.txt")) {
        std::fflush(stderr);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        saved_ = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() { Restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Everything written so far.
    std::string Text() const {
        std::fflush(stderr);
        return ReadText(file_);
    }
    // Standard error goes back where it went; Text still answers.
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }

private:
    TempDir dir_{"stderr"};
    std::string file_;
    int saved_ = -1;
};
