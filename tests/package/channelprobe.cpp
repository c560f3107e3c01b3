// awchannelprobe: a member of the main channel for the install test, which
// has no program of its own that reads the channel.
//   awchannelprobe ITEM VALUE SECONDS   waits until the latest value of ITEM
//                                       is VALUE; 0 when it came, 1 when not
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "contracts/channels.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/ovlmsg.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: awchannelprobe ITEM VALUE SECONDS\n");
        return 2;
    }
    const UINT item = static_cast<UINT>(std::atoi(argv[1]));
    const int value = std::atoi(argv[2]);
    COvLMsg member;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    bool joined = false;
    int last = -1;
    bool seen = false;
    while (std::chrono::steady_clock::now() < end) {
        // The service makes the channel when it starts; until then there is
        // nothing to join.
        joined = joined || member.InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128);
        COvfDataGroup store;
        if (joined && member.GetData(store) != 0 && store.GetIndex(item) >= 0) {
            seen = true;
            last = store[item].Get_int();
            if (last == value) {
                std::printf("item %u = %d\n", item, last);
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "awchannelprobe: item %u %s\n", item,
                 !joined ? "not read: the channel cannot be joined"
                 : seen  ? ("is " + std::to_string(last)).c_str()
                         : "was never sent");
    return 1;
}
