// The journal's native socket.
#include "ovapi/journalsocket.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

std::string Datagram(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& field : fields) {
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (field.find('\n', equals) == std::string::npos) {
            out += field;
            out += '\n';
            continue;
        }
        out.append(field, 0, equals);
        out += '\n';
        std::uint64_t size = field.size() - equals - 1;
        for (int i = 0; i < 8; ++i) {
            out += static_cast<char>(size & 0xff);
            size >>= 8;
        }
        out.append(field, equals + 1);
        out += '\n';
    }
    return out;
}

// Sends msg (with its data or a descriptor) to the journal; the errno of a
// failure is left as sendmsg set it.
bool SendTo(int fd, msghdr& message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kJournalSocket, sizeof address.sun_path - 1);
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    ssize_t sent = -1;
    do {
        sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0;
}

// An entry bigger than a datagram: in a memory file, sealed so that the
// journal may read it as it stands.
bool SendAsFile(int fd, const std::string& data) {
    const int file = memfd_create("journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(file, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok &&
         fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (ok) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &file, sizeof(int));
        ok = SendTo(fd, message);
    }
    close(file);
    return ok;
}

}  // namespace

bool SendToJournal(const std::vector<std::string>& fields) {
    // One socket for the process's life, as every writer's entries go the
    // same way; sendmsg on it is safe from any thread.
    static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const std::string data = Datagram(fields);
    iovec part{const_cast<char*>(data.data()), data.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (SendTo(fd, message)) {
        return true;
    }
    return (errno == EMSGSIZE || errno == ENOBUFS) && SendAsFile(fd, data);
}
