// The far end of a pseudo-terminal playing a Megatec UPS: it answers each
// request line with what the test's function returns, and keeps every
// request with the time it came.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ovcomm/ptyfixture.h"

class FarEnd {
public:
    explicit FarEnd(Pty& pty) : m_pty(pty), m_thread([this] { Loop(); }) {}
    ~FarEnd() {
        m_stop = true;
        m_thread.join();
    }
    void Answer(std::function<std::string(const std::string&)> f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = std::move(f);
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::vector<std::chrono::steady_clock::time_point> RequestTimes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    void Loop() {
        std::string line;
        while (!m_stop) {
            pollfd p = {m_pty.master(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            char c;
            if (read(m_pty.master(), &c, 1) != 1) {
                continue;
            }
            if (c != '\r') {
                line += c;
                continue;
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(line);
                m_times.push_back(std::chrono::steady_clock::now());
                if (m_answer) {
                    reply = m_answer(line);
                }
            }
            m_pty.Write(reply);
            line.clear();
        }
    }

    Pty& m_pty;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::function<std::string(const std::string&)> m_answer;
    std::vector<std::string> m_requests;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    std::thread m_thread;
};
