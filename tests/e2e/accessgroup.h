// The access group "ampwarden" for tests that act as a member of it: the
// machine's, or, as root on a machine without one, a group added to a
// private copy of /etc/group in a mount namespace of the test process's own
// (called first thing in main, before any thread starts).
#pragma once

#include <grp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/tempdir.h"

namespace e2e {

struct AccessGroup {
    bool there = false;
    gid_t gid = 0;
};

inline AccessGroup ProvideAccessGroup() {
    AccessGroup provided;
    if (geteuid() != 0) {
        return provided;
    }
    if (group* g = getgrnam("ampwarden")) {
        return {true, g->gr_gid};
    }
    gid_t gid = 64990;
    while (getgrgid(gid) != nullptr) {
        ++gid;
    }
    char dir[] = "/tmp/aw_ctlgroup_XXXXXX";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mkdtemp(dir) == nullptr) {
        return provided;
    }
    const std::string file = std::string(dir) + "/group";
    WriteText(file, ReadText("/etc/group") + "ampwarden:x:" + std::to_string(gid) + ":\n");
    chmod(file.c_str(), 0644);
    if (mount(file.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0) {
        provided = {true, gid};
    }
    return provided;
}

}  // namespace e2e
