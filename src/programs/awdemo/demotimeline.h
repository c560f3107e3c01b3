// CDemoTimeline: what the demo shows, one line per happening with the time
// since the start: the UPS's status changes and the commands it gets (from
// the channel), the events the warning engine announces and records (item
// 259, rows of T_Event), every warning result (the result log, the pop-up
// items, network messages on their UDP port), the countdown and its end,
// the lines of the files it follows (the simulator's output, the service's
// watch log) and the power-off requests the recording backend wrote.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/ovlmsg.h"

class CDemoTimeline : public COvLMsg {
public:
    struct Options {
        std::string powerFile;   // the recording backend's file
        std::string resultLog;   // "Ampwarden.log"
        int netMessagePort = 0;  // 0: no network messages are received
        std::vector<std::pair<std::string, std::string>> follow;  // file, label
    };

    explicit CDemoTimeline(Options options);
    ~CDemoTimeline() override;

    // Joins the channel and starts following. false when the channel
    // cannot be joined.
    bool Start(const char* channel);
    void Stop();

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    void Print(const std::string& line);

    // Waits until pred (given the state under the lock) holds, or timeoutMs.
    struct State {
        int connected = -1;  // 568 as published: 0 connected
        int mainsFailed = -1;
        std::vector<int> warned;  // events of 259, in order
        int countdowns = 0;       // countdown start items seen
        int powerRequests = 0;    // lines in the power file
        bool quit = false;        // the service's 2048
    };
    bool WaitFor(const std::function<bool(const State&)>& pred, int timeoutMs);

private:
    void Poll();
    void PollEvents();
    void PollResultLog();
    void PollPowerFile();
    void PollFollowed();
    static bool IsWatchLog(const std::string& file);
    void PollWatchLog(const std::string& file, const std::string& label, std::size_t& offset);
    void PollNetMessages();
    void CountdownTick();
    std::string EventName(int event);
    void Changed();

    Options m_options;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_printLock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state;
    std::map<int, std::string> m_eventNames;
    std::map<UINT, int> m_indications;
    float m_lastVoltage = -1000;
    float m_lastCapacity = -1000;
    // The countdown as the session agent would show it.
    int m_countdownEvent = -1;
    std::chrono::steady_clock::time_point m_countdownEnd;
    int m_lastShown = -1;

    int m_lastEventId = 0;
    std::size_t m_resultRecords = 0;
    std::size_t m_powerOffset = 0;
    std::map<std::string, std::size_t> m_followOffsets;
    std::map<std::string, std::string> m_watchPending;
    int m_udp = -1;
    std::atomic<bool> m_running{false};
    std::thread m_poller;
};
