// Helper program of the end-to-end tests: plays the UPS module in a process
// of its own. Each argument after the channel is one group of int items.
//   warn_peer <channel> 560=0 560=1,561=0 ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contracts/ovlmsg.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: warn_peer <channel> <id>=<value>[,...] ...\n");
        return 2;
    }
    COvLMsg member;
    if (!member.InitEngine(argv[1], CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        COvfDataGroup group;
        std::string items = argv[i];
        std::size_t start = 0;
        while (start < items.size()) {
            std::size_t end = items.find(',', start);
            if (end == std::string::npos) {
                end = items.size();
            }
            const std::string item = items.substr(start, end - start);
            const std::size_t equals = item.find('=');
            if (equals == std::string::npos) {
                return 2;
            }
            group.Add(std::atoi(item.c_str() + equals + 1),
                      static_cast<UINT>(std::strtoul(item.c_str(), nullptr, 10)));
            start = end + 1;
        }
        if (!member.SendMsg(group, 0)) {
            return 1;
        }
    }
    return 0;
}
