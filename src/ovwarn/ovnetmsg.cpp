// The network message sender over UDP.
#include "ovwarn/ovnetmsg.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"
#include "ovwarn/netmessageblock.h"
#include "ovwarn/sendersettings.h"

namespace {
constexpr const char* kModule = "OVWARND.dll";
constexpr std::size_t kMaxHostName = 253;
}  // namespace

int COvNetMsg::SendMsg(const char* from, const char* text, const char* target, int count) {
    const std::string targetArg = target != nullptr ? target : "";
    const bool everyone = targetArg.empty() || targetArg == "*";
    const SenderSettings settings = ReadSenderSettings();
    const std::string host = everyone ? settings.netMsgBroadcast : targetArg;
    const std::vector<BYTE> block =
        BuildNetMessageBlock(from != nullptr ? from : "", text != nullptr ? text : "", targetArg);

    addrinfo* addresses = nullptr;
    int resolved = EAI_NONAME;
    if (!block.empty() && host.size() <= kMaxHostName) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_flags = AI_NUMERICSERV;
        resolved = getaddrinfo(host.c_str(), std::to_string(settings.netMsgPort).c_str(), &hints,
                               &addresses);
    }
    int fd = -1;
    if (resolved == 0) {
        fd = socket(addresses->ai_family, addresses->ai_socktype | SOCK_CLOEXEC,
                    addresses->ai_protocol);
        if (fd >= 0 && everyone) {
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }
    }
    if (fd < 0) {
        WatchLine(kModule, kWatchDetail, "Primary domain\n");
        // The host is a receiver's or a setting's value: escaped, it can
        // neither end the line nor forge another.
        WatchLine(kModule, kWatchWarning, "network message to %s port %d not sent: %s\n",
                  LoggedValue(host).c_str(), settings.netMsgPort,
                  resolved != 0 ? gai_strerror(resolved) : std::strerror(errno));
        if (addresses != nullptr) {
            freeaddrinfo(addresses);
        }
        return -1;
    }
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t n =
            sendto(fd, block.data(), block.size(), 0, addresses->ai_addr, addresses->ai_addrlen);
        if (n == static_cast<ssize_t>(block.size())) {
            ++sent;
        } else {
            WatchLine(kModule, kWatchWarning,
                      "network message to %s port %d: a datagram was not sent: %s\n",
                      LoggedValue(host).c_str(), settings.netMsgPort, std::strerror(errno));
        }
    }
    freeaddrinfo(addresses);
    WatchLine(kModule, kWatchDetail, "WriteFile successful.\n");
    if (close(fd) != 0) {
        return -1;
    }
    return sent;
}
