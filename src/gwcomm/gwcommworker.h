// CGwCommWorker: the UPS module's worker thread. It owns the one driver in
// use, polls it every scan interval (at scantime 0 one poll after the other
// while the UPS answers), publishes what changed, reports the
// disconnection after `commstopdegree` failed polls, sends the UPS commands
// (waiting out turn-off delays longer than the UPS takes), answers the link
// test and the network search, and keeps the network server fed. Requests
// from the channel arrive through the Post* calls, from any thread, and wake
// the worker at once. Between those it sleeps until the next poll or
// deferred command is due.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/ovfdatagroup.h"
#include "gwcomm/batteryruntime.h"
#include "gwcomm/statuspublisher.h"
#include "gwcomm/upsdriver.h"
#include "gwcomm/upslinksettings.h"
#include "ovcomm/modemlines.h"
#include "ovthread/ovthread.h"
#include "ovusbhid/hiddevice.h"

class CUpsServer;

// What the module needs from outside, so that tests can stand in.
struct GwCommHooks {
    // Sends a group on the channel: 1 sent.
    std::function<int(const COvfDataGroup&)> send;
    // The values stored on the channel.
    std::function<COvfDataGroup()> stored;
    // A HID device for the USB link (null: hidapi).
    std::function<std::unique_ptr<IHidDevice>()> usbDevice;
    // Modem lines for a contact-signal UPS (null: the serial port's).
    IModemLines* signalLines = nullptr;
    // Bounds one exchange with a local UPS.
    int replyTimeoutMs = 1000;
    // Opening a link that failed is tried again after this long.
    int reopenMs = 10000;
};

class CGwCommWorker : public COvThread {
public:
    explicit CGwCommWorker(GwCommHooks hooks);
    ~CGwCommWorker() override;

    // Starts the thread: 1, or 0.
    int Start();
    // Ends the thread, closes the driver and the server. Safe twice.
    void Stop();

    // Requests, from any thread.
    void PostReopen();
    void PostPolarity();
    void PostCommand(const UpsCommand& command);
    void PostLinkTest(int code);
    void PostSearchRange(const std::vector<BYTE>& range);
    void PostSearchBroadcast();
    // The driver heard of a change: poll now rather than at the next scan.
    void PostPollNow();
    // The shutdown sequence tells (true) or no longer tells the monitoring
    // computers to shut down.
    void PostAnnounceFsd(bool on);
    // The shutdown sequence logs this computer out of the remote UPS's
    // server before the power-off (true; nothing is polled from then on) or
    // lets it come back (false). Answered with item 785.
    void PostLeaveServer(bool leave);
    // The settings the network server serves (the UPS turn-off delay, the
    // low-battery threshold) may have changed.
    void PostServedSettings();
    // The battery model (the user's, or the one learnt from past
    // discharges) may have changed.
    void PostBatteryModel();

protected:
    int Run() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Request {
        enum Kind {
            kReopen,
            kPolarity,
            kCommand,
            kLinkTest,
            kSearchRange,
            kSearchBroadcast,
            kPollNow,
            kAnnounceFsd,
            kLeaveServer,
            kServedSettings,
            kSetServed,
            kBatteryModel
        };
        Kind kind;
        UpsCommand command;
        int code = 0;
        std::vector<BYTE> data;
        std::string name;
    };

    void Post(Request request);
    void Handle(const Request& request);
    void OpenConfigured();
    // One status poll: true when the UPS answered.
    bool PollOnce();
    // When the poll after one that began then is due.
    Clock::time_point NextPoll(Clock::time_point began, bool answered) const;
    void SendCommand(const UpsCommand& command);
    void RunDeferred();
    void LinkTest(int code);
    void Publish(const COvfDataGroup& group);
    void PublishInfo();
    void Alert(bool remoteDown);
    // A UPS that gives no runtime gets one from the battery model, when
    // there is one (batteryruntime.h).
    void EstimateRuntime(UpsStatus& status) const;
    void StartServer();
    void ServeForcedShutdown();
    // What the server says of the UPS beside its readings.
    void ServeDevice();
    // A writable variable set by a client: written as the dialogs write it.
    void SetServed(const std::string& name, int value);
    void PublishMonitors(const std::vector<std::string>& addresses);
    void LeaveServer(bool leave);
    std::unique_ptr<CUpsDriver> MakeDriver(int portCode, bool linkTest);

    GwCommHooks m_hooks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_quit = false;

    UpsLinkSettings m_settings;
    std::unique_ptr<CUpsDriver> m_pDriver;
    bool m_needOpen = true;
    bool m_opened = false;
    Clock::time_point m_nextOpen{};
    Clock::time_point m_nextPoll{};
    int m_failures = 0;
    int m_readings = 0;  // good readings so far (kItemReadings)
    Clock::time_point m_readingsSentAt{};
    // Read when the link opens and when either of its items changes, not at
    // each poll: the store is read whole.
    BatteryModel m_batteryModel;
    bool m_sent777 = false;
    CStatusPublisher m_publisher;
    int m_alertValue = -1;
    int m_alertRepeats = 0;

    bool m_deferred = false;
    UpsCommand m_deferredCommand;
    Clock::time_point m_deferredDue{};

    std::unique_ptr<CUpsServer> m_pServer;
    // A turn-off of this UPS is under way: the server reports FSD so that the
    // computers monitoring it shut down first.
    bool m_forcedShutdown = false;
    // The shutdown sequence has told them to shut down.
    bool m_fsdAnnounced = false;
    // When a turn-off told to the UPS takes the output (MonotonicMs); -1 none.
    std::int64_t m_turnOffDueMs = -1;
    // Logged out of the remote UPS's server for the power-off: no polls.
    bool m_leftServer = false;
};
