// A modem on a pseudo-terminal for the tests of everything that talks AT
// commands: the code under test opens the slave (through a [PORTS] entry),
// and a thread of the test answers on the master as the responder says.
// Commands are the bytes up to each carriage return. After a reply holding
// "CONNECT" to "AT+VTX" the modem takes voice data: a doubled DLE is one
// data byte, DLE ETX ends the data (answered by the reply set for it), other
// DLE pairs are dropped. Plain C++ and POSIX, for any module's tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyModem {
public:
    // The reply to one command (without its carriage return); "" stays
    // silent.
    using Responder = std::function<std::string(const std::string& command)>;

    static constexpr char kDle = 0x10;
    static constexpr char kEtx = 0x03;

    explicit PtyModem(Responder responder) : m_responder(std::move(responder)) {
        int slave = -1;
        char name[256] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
            return;
        }
        struct termios t {};
        tcgetattr(m_master, &t);
        cfmakeraw(&t);
        tcsetattr(m_master, TCSANOW, &t);
        m_path = name;
        // The code under test opens the slave itself; while nobody holds it
        // the master reads EIO, which the thread sits out.
        close(slave);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PtyModem() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    bool ok() const { return m_master >= 0; }
    const std::string& path() const { return m_path; }

    // What the voice data's DLE ETX is answered with (default "\r\nOK\r\n").
    void SetDataEndReply(const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_dataEndReply = reply;
    }
    // Bytes sent to the code under test now, outside any reply.
    void Send(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending += bytes;
    }

    std::vector<std::string> Commands() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }
    // The voice data received, DLE shielding removed.
    std::string VoiceData() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data;
    }
    // Waits until a command starting with prefix has arrived.
    bool WaitForCommand(const std::string& prefix, int timeoutMs = 10000) const {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& c : m_commands) {
                if (c.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            return false;
        });
    }
    // Waits until the voice data has ended (DLE ETX).
    bool WaitForDataEnd(int timeoutMs = 20000) const {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_dataEnded; });
    }

private:
    void Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Serve() {
        std::string line;
        bool data = false;
        bool dle = false;
        while (!m_stop) {
            std::string pending;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                pending.swap(m_pending);
            }
            if (!pending.empty()) {
                Write(pending);
            }
            pollfd p{m_master, POLLIN, 0};
            int ready = poll(&p, 1, 20);
            if (ready <= 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0) {
                // No slave open (EIO): wait for the next opener.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                line.clear();
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (data) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    if (dle) {
                        dle = false;
                        if (c == kDle) {
                            m_data += c;
                        } else if (c == kEtx) {
                            data = false;
                            m_dataEnded = true;
                            m_pending += m_dataEndReply;
                            m_changed.notify_all();
                        }
                    } else if (c == kDle) {
                        dle = true;
                    } else {
                        m_data += c;
                    }
                    continue;
                }
                if (c == '\n') {
                    continue;
                }
                if (c != '\r') {
                    line += c;
                    continue;
                }
                const std::string command = line;
                line.clear();
                const std::string reply = m_responder(command);
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_commands.push_back(command);
                    m_changed.notify_all();
                }
                if (!reply.empty()) {
                    Write(reply);
                }
                if (command.rfind("AT+VTX", 0) == 0 && reply.find("CONNECT") != std::string::npos) {
                    data = true;
                }
            }
        }
    }

    Responder m_responder;
    int m_master = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_commands;
    std::string m_pending;
    std::string m_data;
    std::string m_dataEndReply = "\r\nOK\r\n";
    bool m_dataEnded = false;
};

// A responder for a voice-capable modem: OK to everything, its classes and
// model on the questions, a connected call.
inline std::string VoiceModemReply(const std::string& command, const std::string& model,
                                   const std::string& classes = "0,1,8") {
    if (command == "AT+FCLASS=?") {
        return "\r\n" + classes + "\r\n\r\nOK\r\n";
    }
    if (command == "AT+GMM") {
        return "\r\n" + model + "\r\n\r\nOK\r\n";
    }
    if (command == "AT+VSM=?") {
        return "\r\n128,\"8-BIT LINEAR\",(7200,8000,11025)\r\n"
               "131,\"8-BIT ULAW\",(8000)\r\n\r\nOK\r\n";
    }
    if (command == "AT+VTX") {
        return "\r\nCONNECT\r\n";
    }
    if (command.rfind("ATD", 0) == 0) {
        return "\r\nVCON\r\n";
    }
    if (command.rfind("AT", 0) == 0) {
        return "\r\nOK\r\n";
    }
    return "";
}
