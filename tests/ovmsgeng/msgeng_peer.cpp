// Helper program of the engine tests: a channel member in its own process.
//   msgeng_peer open <channel> [uid]   join (as uid when given); exit 0 if joined
//   msgeng_peer echo <channel> <index> answer every ping until stdin closes
//   msgeng_peer flood <channel> <index> send numbered groups until killed
//   msgeng_peer hold <channel>         join, take the channel's lock and stop
//                                      (SIGSTOP) while holding it; once
//                                      continued, release it and wait for
//                                      stdin to close
//   msgeng_peer send <channel> <value> send one ping, print its result, leave
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/segmentname.h"

namespace {

constexpr int kFloodThreads = 4;

class CEcho : public COvLMsg {
public:
    explicit CEcho(int index) : m_index(index) {}
    ~CEcho() override { LeaveEngine(); }

    void OnReceive(COvfDataGroup* group, UINT) override {
        if (group->GetIndex(peer::kPeer) >= 0 && (*group)[peer::kPeer].Get_int() == m_index) {
            std::printf("own group received\n");
            std::fflush(stdout);
        }
        int at = group->GetIndex(peer::kPing);
        if (at < 0) {
            return;
        }
        int ping = group->GetAt(at).Get_int();
        COvfDataGroup reply;
        reply.Add(ping, peer::kPong);
        reply.Add(m_index, peer::kPeer);
        reply.Add(("answer " + std::to_string(ping)).c_str(), peer::kText);
        reply.Add(1, peer::kClose);
        SendMsg(reply, 0);
    }

private:
    int m_index;
};

int Open(const char* channel, const char* uid) {
    if (uid != nullptr) {
        uid_t id = static_cast<uid_t>(std::atoi(uid));
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
            std::perror("dropping privileges");
            return 2;
        }
    }
    COvLMsg member;
    int joined = member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128);
    std::printf(joined ? "joined\n" : "refused\n");
    return joined ? 0 : 1;
}

int Echo(const char* channel, int index) {
    CEcho member(index);
    if (!member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

// Several threads send at once, so that the mutex is nearly always held and
// a kill at a random moment often lands inside a send.
int Flood(const char* channel, int index) {
    COvLMsg member;
    if (!member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    auto send = [&member, index](int first) {
        for (int n = first;; n += kFloodThreads) {
            COvfDataGroup group;
            group.Add(n, peer::kCountA);
            group.Add(("count " + std::to_string(n)).c_str(), peer::kText);
            group.Add(index, peer::kPeer);
            group.Add(n, peer::kCountB);
            member.SendMsg(group, 0);
        }
    };
    for (int t = 1; t < kFloodThreads; ++t) {
        std::thread(send, t).detach();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    send(0);
    return 0;
}

// A member that stops inside the channel's lock, as one stopped by a signal
// or a debugger in the middle of SendMsg would.
int Hold(const char* channel) {
    COvLMsg member;
    if (!member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    int fd = shm_open(OvLMsgSegmentName(channel).c_str(), O_RDWR, 0);
    void* map = fd < 0 ? MAP_FAILED
                       : mmap(nullptr, sizeof(ovmsgeng::ChannelLayout), PROT_READ | PROT_WRITE,
                              MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return 1;
    }
    auto* layout = static_cast<ovmsgeng::ChannelLayout*>(map);
    if (pthread_mutex_lock(&layout->header.mutex) != 0) {
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    raise(SIGSTOP);
    pthread_mutex_unlock(&layout->header.mutex);
    std::printf("released\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

int Send(const char* channel, int value) {
    COvLMsg member;
    if (!member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    COvfDataGroup group;
    group.Add(value, peer::kPing);
    std::printf("sent %d\n", member.SendMsg(group, 0));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0) {
        return Open(argv[2], argc >= 4 ? argv[3] : nullptr);
    }
    if (argc >= 4 && std::strcmp(argv[1], "echo") == 0) {
        return Echo(argv[2], std::atoi(argv[3]));
    }
    if (argc >= 4 && std::strcmp(argv[1], "flood") == 0) {
        return Flood(argv[2], std::atoi(argv[3]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv[2]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "send") == 0) {
        return Send(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: msgeng_peer open|echo|flood|hold|send <channel> [arg]\n");
    return 2;
}
