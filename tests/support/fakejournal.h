// A journal of a test's own, to see what sd_journal_send delivers: in a
// mount namespace of the test process (entered early in main, before any
// thread, as root), /run/systemd is a fresh tmpfs whose
// journal/socket is a datagram socket this object reads. Every entry that
// arrives is kept as its fields, parsed from the journal's native protocol
// (KEY=value lines, or KEY, a 64-bit little-endian length and the value;
// an entry too big for a datagram as a memory file's descriptor).
// Programs started afterwards inherit the namespace and log into it when
// their standard error is the stream JOURNAL_STREAM names (StreamFor).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using JournalEntry = std::map<std::string, std::string>;

class FakeJournal {
public:
    static constexpr const char* kSocket = "/run/systemd/journal/socket";

    // The private /run/systemd; false (nothing changed) without root or
    // when the namespace cannot be made.
    static bool EnterPrivateRun() {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return false;
        }
        mkdir("/run/systemd", 0755);
        return mount("awtest", "/run/systemd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0 &&
               mkdir("/run/systemd/journal", 0755) == 0;
    }

    FakeJournal() {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kSocket);
        unlink(kSocket);
        m_ok = m_fd >= 0 &&
               bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               chmod(kSocket, 0666) == 0;
        timeval wait{0, 100000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const int size = 8 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        m_reader = std::thread([this] { Read(); });
    }
    ~FakeJournal() {
        m_stop = true;
        m_reader.join();
        close(m_fd);
        unlink(kSocket);
    }
    FakeJournal(const FakeJournal&) = delete;
    FakeJournal& operator=(const FakeJournal&) = delete;

    bool ok() const { return m_ok; }

    // "device:inode" of file, for JOURNAL_STREAM (the file is made empty).
    static std::string StreamFor(const std::string& file) {
        WriteFileEmpty(file);
        struct stat st {};
        stat(file.c_str(), &st);
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }

    std::vector<JournalEntry> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

    // Waits for an entry that match accepts; it, or an empty entry.
    JournalEntry WaitFor(const std::function<bool(const JournalEntry&)>& match, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        JournalEntry found;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const JournalEntry& e : m_entries) {
                if (match(e)) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // An entry whose MESSAGE holds text.
    JournalEntry WaitForMessage(const std::string& text, int timeoutMs) {
        return WaitFor(
            [&](const JournalEntry& e) {
                const auto m = e.find("MESSAGE");
                return m != e.end() && m->second.find(text) != std::string::npos;
            },
            timeoutMs);
    }

    static JournalEntry Parse(const std::string& datagram) {
        JournalEntry entry;
        std::size_t at = 0;
        while (at < datagram.size()) {
            const std::size_t end = datagram.find('\n', at);
            const std::size_t equals = datagram.find('=', at);
            if (end == std::string::npos) {
                break;
            }
            if (equals != std::string::npos && equals < end) {
                entry[datagram.substr(at, equals - at)] =
                    datagram.substr(equals + 1, end - equals - 1);
                at = end + 1;
                continue;
            }
            // KEY, then a little-endian length, the value and a line end.
            const std::string key = datagram.substr(at, end - at);
            std::uint64_t length = 0;
            if (end + 1 + 8 > datagram.size()) {
                break;
            }
            std::memcpy(&length, datagram.data() + end + 1, 8);
            entry[key] = datagram.substr(end + 9, length);
            at = end + 9 + length + 1;
        }
        return entry;
    }

private:
    static void WriteFileEmpty(const std::string& file) {
        FILE* f = std::fopen(file.c_str(), "w");
        if (f != nullptr) {
            std::fclose(f);
        }
    }

    // An entry too big for a datagram comes as a memory file's descriptor.
    static std::string ReadWhole(int fd) {
        std::string data;
        char chunk[65536];
        off_t at = 0;
        for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) {
            data.append(chunk, static_cast<std::size_t>(n));
        }
        close(fd);
        return data;
    }

    void Read() {
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            iovec part{buffer.data(), buffer.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(m_fd, &message, MSG_CMSG_CLOEXEC);
            const cmsghdr* header = n >= 0 ? CMSG_FIRSTHDR(&message) : nullptr;
            std::string datagram(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
            if (header != nullptr && header->cmsg_type == SCM_RIGHTS) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
                datagram = ReadWhole(fd);
            }
            if (datagram.empty()) {
                continue;
            }
            JournalEntry entry = Parse(datagram);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_entries.push_back(std::move(entry));
            }
            m_changed.notify_all();
        }
    }

    int m_fd = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<JournalEntry> m_entries;
};
