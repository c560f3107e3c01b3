// What the senders cost a process that links them: private dirty memory and
// mapped libraries while idle (every sender made and set up), against the
// same process after its first e-mail has loaded libcurl. The e-mail goes to
// a loopback port that nothing listens on, so no server is needed.
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "ovwarn/ovbpmsg.h"
#include "ovwarn/ovemailmsg.h"
#include "ovwarn/ovnetmsg.h"
#include "ovwarn/ovsmsmsg.h"
#include "ovwarn/ovsoundmsg.h"

namespace {

long PrivateDirtyKb() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    long kb = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Private_Dirty:", 0) == 0) {
            kb += std::stol(line.substr(14));
        }
    }
    return kb;
}

std::size_t MappedLibraries() {
    std::ifstream in("/proc/self/maps");
    std::string line;
    std::set<std::string> libraries;
    while (std::getline(in, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            libraries.insert(line.substr(slash));
        }
    }
    return libraries.size();
}

int RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

int main() {
    char home[] = "/tmp/aw_footprint_XXXXXX";
    if (mkdtemp(home) == nullptr) {
        return 1;
    }
    setenv("AMPWARDEN_HOME", home, 1);
    COvBpMsg pager;
    COvSMSMsg sms;
    COvNetMsg net;
    COvSoundMsg sound;
    COvEmailMsg email;
    const std::string server = "127.0.0.1:" + std::to_string(RefusingPort());
    email.Init(server.c_str(), "ups@example.org", "user", "password");

    const long idleKb = PrivateDirtyKb();
    const std::size_t idleLibraries = MappedLibraries();
    email.SendMsg("admin@example.org", "footprint", "body");
    const long sentKb = PrivateDirtyKb();
    const std::size_t sentLibraries = MappedLibraries();

    std::printf("senders idle:          %5ld kB private dirty, %3zu libraries mapped\n", idleKb,
                idleLibraries);
    std::printf("after the first e-mail: %5ld kB private dirty, %3zu libraries mapped\n", sentKb,
                sentLibraries);
    std::printf("saved while idle:      %5ld kB, %zu libraries\n", sentKb - idleKb,
                sentLibraries - idleLibraries);
    rmdir(home);
    return 0;
}
