// Guards the server's answers to any request a peer can send: every line of
// the input is a request of one connection, answered against a snapshot and
// the connection table; nothing may crash, every answer ends its lines, and
// a connection without the access code never reads a variable or logs in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gwcomm/loginguard.h"
#include "gwcomm/nutcommands.h"
#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upsserverclients.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the settings: anonymous reads, commands, and
    // whether the password is known to the fuzzer ("code").
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    UpsServerSettings settings;
    settings.password = "code";
    settings.allowAnonymousRead = (flags & 1) != 0;
    settings.allowCommands = (flags & 2) != 0;
    CUpsServerClients clients(CUpsServerClients::Limits{});
    UpsStatus status;
    status.connected = (flags & 4) != 0;
    const auto snapshot = BuildNutSnapshot(UpsStatusToNutVariables(status), true, status.connected,
                                           (flags & 8) != 0, settings.upsName);
    CLoginGuard guard(CLoginGuard::Limits{});
    CNutCommands commands(
        settings, clients, guard, [&] { return snapshot; }, [](const UpsCommand&) { return 1; });
    UpsServerClient* c = clients.Admit(3, 0x7F000001, 0);
    CNutLineBuffer input(settings.maxLine);
    input.Append(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string line;
    int r;
    while ((r = input.Next(line)) != 0) {
        if (r < 0 || c->closing) {
            continue;
        }
        const std::size_t before = c->output.size();
        commands.Handle(*c, line, 0);
        if (c->output.size() == before || c->output.back() != '\n') {
            std::abort();  // every request is answered with whole lines
        }
        if (!c->authenticated && c->loggedIn) {
            std::abort();
        }
        if (!c->authenticated && !settings.allowAnonymousRead &&
            c->output.find("\nVAR ") != std::string::npos) {
            std::abort();
        }
        c->output.clear();
    }
    return 0;
}
