// The access group and the byte locks of shared files.
#include "ovapi/sharedaccess.h"

#include <fcntl.h>
#include <grp.h>

#include <cerrno>

const char* AccessGroupName() {
    return "ampwarden";
}

bool FindAccessGroup(gid_t* gid) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrnam_r(AccessGroupName(), &entry, buffer, sizeof buffer, &found) != 0 ||
        found == nullptr) {
        return false;
    }
    *gid = found->gr_gid;
    return true;
}

bool LockFileByte(int fd, off_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}
