// The UPS module's worker: one driver, polled on a fixed interval or one poll
// after the other.
#include "gwcomm/gwcommworker.h"

#include <climits>
#include <ctime>

#include <algorithm>

#include "contracts/items.h"
#include "gwcomm/batteryruntime.h"
#include "gwcomm/firstupsdriver.h"
#include "gwcomm/hidpowerdriver.h"
#include "gwcomm/megatecdriver.h"
#include "gwcomm/netsearch.h"
#include "gwcomm/netsocket.h"
#include "gwcomm/networksettings.h"
#include "gwcomm/remotedriver.h"
#include "gwcomm/serialupslink.h"
#include "gwcomm/signaldriver.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/usbupslink.h"
#include "ovapi/journal.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovcomm/serialports.h"

namespace {

constexpr const char* kModule = "GwComm.dll";
// The console shows an alert at its fourth report of the same value.
constexpr int kAlertReports = 4;
constexpr int kAlertRemoteDown = 2;
constexpr int kSearchTimeoutMs = 1000;
constexpr int kBroadcastWaitMs = 3000;
// A reading that changed nothing tells its count at most this often: at
// continuous polling each one would wake every member of the channel.
constexpr auto kReadingsInterval = std::chrono::seconds(1);

}  // namespace

CGwCommWorker::CGwCommWorker(GwCommHooks hooks) : m_hooks(std::move(hooks)) {}

CGwCommWorker::~CGwCommWorker() {
    Stop();
}

int CGwCommWorker::Start() {
    return CreateThread(0);
}

void CGwCommWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    ShutdownThread();
    if (m_pDriver) {
        m_pDriver->Close();
        m_pDriver.reset();
    }
    if (m_pServer) {
        m_pServer->Stop();
        m_pServer.reset();
    }
}

void CGwCommWorker::Post(Request request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_wake.notify_all();
}

void CGwCommWorker::PostReopen() {
    Post({Request::kReopen, {}, 0, {}});
}
void CGwCommWorker::PostPolarity() {
    Post({Request::kPolarity, {}, 0, {}});
}
void CGwCommWorker::PostCommand(const UpsCommand& command) {
    Post({Request::kCommand, command, 0, {}});
}
void CGwCommWorker::PostLinkTest(int code) {
    Post({Request::kLinkTest, {}, code, {}});
}
void CGwCommWorker::PostSearchRange(const std::vector<BYTE>& range) {
    Post({Request::kSearchRange, {}, 0, range});
}
void CGwCommWorker::PostSearchBroadcast() {
    Post({Request::kSearchBroadcast, {}, 0, {}});
}
void CGwCommWorker::PostPollNow() {
    Post({Request::kPollNow, {}, 0, {}});
}
void CGwCommWorker::PostAnnounceFsd(bool on) {
    Post({Request::kAnnounceFsd, {}, on ? 1 : 0, {}});
}
void CGwCommWorker::PostServedSettings() {
    Post({Request::kServedSettings, {}, 0, {}, {}});
}
void CGwCommWorker::PostBatteryModel() {
    Post({Request::kBatteryModel, {}, 0, {}, {}});
}

void CGwCommWorker::PostLeaveServer(bool leave) {
    Post({Request::kLeaveServer, {}, leave ? 1 : 0, {}});
}

int CGwCommWorker::Run() {
    // Requests first: a command or a link test never waits for a poll.
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) {
                return 0;
            }
            if (m_requests.empty()) {
                break;
            }
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        Handle(request);
    }
    if (m_needOpen) {
        OpenConfigured();
    }
    RunDeferred();
    const Clock::time_point began = Clock::now();
    if (began >= m_nextPoll && !m_leftServer) {
        const bool answered = PollOnce();
        m_nextPoll = NextPoll(began, answered);
    }
    // Out of the server nothing is due but a request.
    Clock::time_point wakeAt = m_leftServer ? began + std::chrono::hours(1) : m_nextPoll;
    if (m_deferred) {
        wakeAt = std::min(wakeAt, m_deferredDue);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, wakeAt, [this] { return m_quit || !m_requests.empty(); });
    return m_quit ? 0 : 1;
}

CGwCommWorker::Clock::time_point CGwCommWorker::NextPoll(Clock::time_point began,
                                                         bool answered) const {
    if (m_settings.scanSeconds > 0) {
        // One interval after this poll began, so the exchange time does not
        // add up over the polls.
        return began + std::chrono::seconds(m_settings.scanSeconds);
    }
    // Continuous: the next request as soon as this reply is in, as long as
    // the UPS answers on its line. A UPS that is silent, not yet found, or
    // read without a dialogue is asked once a second, the shortest interval.
    if (answered && m_opened && m_pDriver && m_pDriver->PollPacedByTheUps()) {
        return Clock::now();
    }
    return began + std::chrono::seconds(1);
}

void CGwCommWorker::Handle(const Request& request) {
    switch (request.kind) {
        case Request::kReopen:
            m_needOpen = true;
            break;
        case Request::kPolarity: {
            m_settings.polarity = ReadPolarity(m_hooks.stored());
            if (auto* signal = dynamic_cast<CSignalDriver*>(m_pDriver.get())) {
                signal->SetPolarity(m_settings.polarity);
            }
            WatchLine(kModule, kWatchProgress,
                      "signal polarity reloaded: mains %u battery %u shutdown %u",
                      m_settings.polarity.mains, m_settings.polarity.battery,
                      m_settings.polarity.shutdown);
            break;
        }
        case Request::kCommand:
            SendCommand(request.command);
            break;
        case Request::kLinkTest:
            LinkTest(request.code);
            break;
        case Request::kSearchRange: {
            std::uint32_t from = 0;
            std::uint32_t to = 0;
            if (!CNetSearch::DecodeRange(request.data.data(), request.data.size(), from, to)) {
                WatchLine(kModule, kWatchWarning, "network search: range not valid (%zu bytes)",
                          request.data.size());
                break;
            }
            CNetSearch::SearchRange(from, to, m_settings.netPort, kSearchTimeoutMs,
                                    [this](const std::string& address) {
                                        COvfDataGroup group;
                                        group.Add(address.c_str(), kItemSearchResult);
                                        Publish(group);
                                    });
            break;
        }
        case Request::kAnnounceFsd:
            m_fsdAnnounced = request.code != 0;
            WatchLine(
                kModule, kWatchProgress, "monitoring computers %s",
                m_fsdAnnounced ? "are told to shut down (FSD)" : "are no longer told to shut down");
            ServeForcedShutdown();
            break;
        case Request::kLeaveServer:
            LeaveServer(request.code != 0);
            break;
        case Request::kServedSettings: {
            const UpsLinkSettings now = ReadLinkSettings(m_hooks.stored());
            m_settings.closeUpsSeconds = now.closeUpsSeconds;
            m_settings.lowCapacityPercent = now.lowCapacityPercent;
            ServeDevice();
        } break;
        case Request::kSetServed:
            SetServed(request.name, request.code);
            break;
        case Request::kBatteryModel:
            m_batteryModel = BatteryModelOf(m_hooks.stored());
            break;
        case Request::kPollNow:
            // Several notices in a row come out as one poll.
            m_nextPoll = Clock::now();
            break;
        case Request::kSearchBroadcast:
            CNetSearch::SearchBroadcast(ReadSearchBroadcast(SettingsFilePath()), m_settings.netPort,
                                        kBroadcastWaitMs, [this](const std::string& address) {
                                            COvfDataGroup group;
                                            group.Add(address.c_str(), kItemSearchResult);
                                            Publish(group);
                                        });
            break;
    }
}

std::unique_ptr<CUpsDriver> CGwCommWorker::MakeDriver(int portCode, bool linkTest) {
    const UpsLinkSettings& s = m_settings;
    if (!linkTest && s.link == kLinkRemote) {
        RemoteSettings remote;
        remote.address = s.ip;
        remote.port = s.netPort;
        remote.password = s.netVer;
        ReadRemoteFileSettings(remote, SettingsFilePath());
        return MakeRemoteDriver(remote);
    }
    if (s.upsType == 1) {
        if (m_hooks.signalLines != nullptr) {
            return std::make_unique<CSignalDriver>(m_hooks.signalLines, s.polarity);
        }
        if (portCode < 1 || portCode >= kPortAutomatic) {
            WatchLine(kModule, kWatchWarning,
                      "a contact-signal UPS needs a serial port, not port code %d", portCode);
            return nullptr;
        }
        return std::make_unique<CSignalDriver>(portCode, s.polarity);
    }
    const int baud = s.baud;
    auto serial = [baud](int port) {
        return [baud, port](bool& unavailable) -> std::unique_ptr<IUpsByteLink> {
            auto link = std::make_unique<CSerialUpsLink>();
            if (link->Open(port, baud) == 0) {
                unavailable = link->PortUnavailable();
                return nullptr;
            }
            return link;
        };
    };
    auto usbFactory = m_hooks.usbDevice;
    auto usb = [baud, usbFactory](bool&) -> std::unique_ptr<IUpsByteLink> {
        auto link = usbFactory ? std::make_unique<CUsbUpsLink>(usbFactory())
                               : std::make_unique<CUsbUpsLink>();
        if (link->Open(baud) == 0) {
            return nullptr;
        }
        return link;
    };
    auto powerDevice = [usbFactory]() -> std::unique_ptr<CUpsDriver> {
        return std::make_unique<CHidPowerDriver>(usbFactory ? usbFactory() : nullptr);
    };
    auto megatec = [&](std::vector<CMegatecDriver::LinkOpener> lines, const char* name) {
        return std::make_unique<CMegatecDriver>(std::move(lines), s.batVoltMax, name,
                                                m_hooks.replyTimeoutMs);
    };
    std::vector<std::unique_ptr<CUpsDriver>> drivers;
    if (portCode == kPortAutomatic) {
        std::vector<CMegatecDriver::LinkOpener> lines;
        if (s.usbEnabled != 0) {
            drivers.push_back(powerDevice());
            lines.push_back(usb);
        }
        CUIntArray ports;
        EnumerateSerialPorts(ports);
        for (UINT port : ports) {
            lines.push_back(serial(static_cast<int>(port)));
        }
        drivers.push_back(megatec(std::move(lines), "Megatec (automatic port)"));
        return std::make_unique<CFirstUpsDriver>(std::move(drivers), "automatic port");
    }
    if (portCode == kPortUsb) {
        drivers.push_back(megatec({usb}, "Megatec USB"));
        drivers.push_back(powerDevice());
        return std::make_unique<CFirstUpsDriver>(std::move(drivers), "USB");
    }
    if (portCode == kPortUsbHid) {
        return powerDevice();
    }
    if (portCode >= 1) {
        return megatec({serial(portCode)}, "Megatec serial");
    }
    WatchLine(kModule, kWatchWarning, "port code %d names no port", portCode);
    return nullptr;
}

void CGwCommWorker::OpenConfigured() {
    m_needOpen = false;
    if (m_pDriver) {
        m_pDriver->Close();
    }
    const COvfDataGroup stored = m_hooks.stored();
    m_settings = ReadLinkSettings(stored);
    m_batteryModel = BatteryModelOf(stored);
    m_pDriver = MakeDriver(m_settings.LocalPort(), false);
    if (m_pDriver) {
        m_pDriver->SetChangeHandler([this] { PostPollNow(); });
    }
    m_opened = false;
    m_sent777 = false;
    m_nextOpen = Clock::now();
    m_nextPoll = Clock::now();
    m_publisher.Reset();
    m_alertValue = -1;
    WatchLine(kModule, kWatchProgress,
              "link: kind %d port %d baud %d, UPS type %d, scan %d s%s, tolerance %d",
              m_settings.link, m_settings.LocalPort(), m_settings.baud, m_settings.upsType,
              m_settings.scanSeconds, m_settings.scanSeconds == 0 ? " (continuous)" : "",
              m_settings.commStopDegree);
    StartServer();
}

void CGwCommWorker::StartServer() {
    const bool wanted = m_settings.isNetControl == 1 && m_settings.link != kLinkRemote;
    if (m_pServer) {
        m_pServer->Stop();
        m_pServer.reset();
        // Nobody is logged in to a server that is gone.
        PublishMonitors({});
    }
    if (!wanted) {
        return;
    }
    m_pServer = std::make_unique<CUpsServer>();
    if (m_pServer->Start(
            ServerSettingsFor(m_settings.netPort, m_settings.loadVer, SettingsFilePath())) == 0) {
        m_pServer.reset();  // logged by the server (an empty code keeps it off)
        return;
    }
    ServeForcedShutdown();
    ServeDevice();
    m_pServer->SetCommandHandler([this](const UpsCommand& command) {
        PostCommand(command);
        return 1;
    });
    // As NUT's server, OK once the request is passed on.
    m_pServer->SetVariableHandler([this](const std::string& name, int value) {
        Post({Request::kSetServed, {}, value, {}, name});
        return 1;
    });
    m_pServer->SetMonitorsHandler(
        [this](const std::vector<std::string>& addresses) { PublishMonitors(addresses); });
}

void CGwCommWorker::LeaveServer(bool leave) {
    m_leftServer = leave;
    auto* remote = dynamic_cast<CRemoteDriver*>(m_pDriver.get());
    if (leave && remote != nullptr && m_opened) {
        remote->LogOut();
        m_opened = false;
    } else if (!leave) {
        // Back: the next poll opens the link again, at once.
        m_nextOpen = Clock::now();
        m_nextPoll = Clock::now();
        WatchLine(kModule, kWatchProgress, "polling again after the power-off was not made");
    }
    COvfDataGroup group;
    group.Add(leave ? 1 : 0, kItemLeftUpsServer);
    Publish(group);
}

void CGwCommWorker::ServeDevice() {
    if (!m_pServer) {
        return;
    }
    NutDevice d;
    if (m_pDriver) {
        if (m_opened) {
            m_pDriver->Info(d.info);
        }
        d.driver = m_pDriver->Name();
    }
    d.delayShutdown = m_settings.closeUpsSeconds;
    // The threshold the user set, which SET changes, else the UPS's own.
    if (m_settings.lowCapacityPercent > 0) {
        d.chargeLow = m_settings.lowCapacityPercent;
    } else if (d.info.chargeLow >= 0) {
        d.chargeLow = d.info.chargeLow;
    }
    // The turn-off of the shutdown sequence brings the output back as soon
    // as the mains return; a contact-signal UPS is not told a delay.
    if (m_settings.upsType == 0) {
        d.delayStart = 0;
    }
    d.turnOffDueMs = m_turnOffDueMs;
    m_pServer->SetDevice(d);
}

void CGwCommWorker::SetServed(const std::string& name, int value) {
    COvfDataGroup group;
    if (name == "ups.delay.shutdown") {
        group.Add(value, kItemIsCloseUpsTime);
        group.Add(1, kItemCmdPowerSettings);
        m_settings.closeUpsSeconds = value;
    } else if (name == "battery.charge.low") {
        group.Add(value, kItemIsBatTempPer);
        group.Add(1, kItemCmdCrisisSettings);
        m_settings.lowCapacityPercent = value;
    } else {
        return;
    }
    Publish(group);
    ServeDevice();
}

void CGwCommWorker::ServeForcedShutdown() {
    if (m_pServer) {
        m_pServer->SetForcedShutdown(m_forcedShutdown || m_fsdAnnounced);
    }
}

void CGwCommWorker::PublishMonitors(const std::vector<std::string>& addresses) {
    // The list is one item: it is cut, at an address, to what an item holds.
    constexpr std::size_t kMostText = 1000;
    std::string list;
    std::size_t listed = 0;
    for (const std::string& a : addresses) {
        if (list.size() + a.size() + 1 > kMostText - 16) {
            list += " +" + std::to_string(addresses.size() - listed);
            break;
        }
        if (!list.empty()) {
            list += ' ';
        }
        list += a;
        ++listed;
    }
    COvfDataGroup group;
    group.Add(static_cast<int>(addresses.size()), kItemMonitorsLoggedIn);
    group.Add(list.c_str(), kItemMonitorsList);
    Publish(group);
}

bool CGwCommWorker::PollOnce() {
    UpsStatus status;
    int ok = 0;
    if (m_pDriver && !m_opened && Clock::now() >= m_nextOpen) {
        m_opened = m_pDriver->Open() != 0;
        if (!m_opened) {
            m_nextOpen = Clock::now() + std::chrono::milliseconds(m_hooks.reopenMs);
            if (m_pDriver->PortUnavailable() && !m_sent777) {
                m_sent777 = true;
                COvfDataGroup group;
                group.Add(1, kItemPortUnavailable);
                Publish(group);
            }
        } else {
            m_sent777 = false;
            PublishInfo();
            ServeDevice();
        }
    }
    if (m_pDriver && m_opened) {
        ok = m_pDriver->Poll(status);
    }
    if (ok != 0) {
        EstimateRuntime(status);
    }
    // The server takes each reading before the channel hears of it: whoever
    // acts on the channel's news (the service, a console, a monitoring
    // computer asked to check) finds the server already serving it.
    if (ok != 0) {
        m_failures = 0;
        if (m_pServer) {
            m_pServer->Update(status);
        }
        if (!m_publisher.IsConnected()) {
            JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent, "UPS found on %s",
                         UpsLinkText(m_settings).c_str());
        }
        // The reading's count goes with what changed, and once a second
        // when nothing did: how old the last reading is tells a reader that
        // the UPS still answers.
        COvfDataGroup group = m_publisher.Connected(status);
        m_readings = m_readings == INT_MAX ? 0 : m_readings + 1;
        const Clock::time_point now = Clock::now();
        if (group.GetSize() > 0 || now - m_readingsSentAt >= kReadingsInterval) {
            m_readingsSentAt = now;
            group.Add(m_readings, kItemReadings);
            Publish(group);
        }
        if (m_settings.link == kLinkRemote) {
            Alert(false);
        }
        return true;
    }
    ++m_failures;
    if (m_failures < m_settings.commStopDegree) {
        return false;
    }
    if (m_pServer) {
        UpsStatus down;
        down.connected = false;
        m_pServer->Update(down);
    }
    const bool wasConnected = m_publisher.IsConnected();
    const COvfDataGroup lost = m_publisher.Disconnected();
    if (lost.GetSize() > 0) {
        JournalStory(JournalPriority::kWarning, kModule, kNoJournalEvent,
                     wasConnected ? "UPS lost on %s: it does not answer" : "no UPS answers on %s",
                     UpsLinkText(m_settings).c_str());
    }
    Publish(lost);
    if (m_settings.link == kLinkRemote) {
        Alert(true);
    }
    // A link that stays silent is opened again now and then: the device may
    // have gone and come back (a USB serial adapter, say).
    if (m_opened && Clock::now() >= m_nextOpen) {
        m_pDriver->Close();
        m_opened = false;
        m_nextOpen = Clock::now() + std::chrono::milliseconds(m_hooks.reopenMs);
    }
    return false;
}

void CGwCommWorker::EstimateRuntime(UpsStatus& status) const {
    if (status.runtimeSeconds >= 0 || !status.measured || !status.capacityKnown ||
        !status.outputLoadKnown) {
        return;
    }
    status.runtimeSeconds =
        EstimateRuntimeSeconds(m_batteryModel, status.batteryCapacity, status.outputLoad);
    status.runtimeSource = m_batteryModel.source;
}

void CGwCommWorker::Alert(bool remoteDown) {
    const int value = remoteDown ? kAlertRemoteDown : 0;
    if (value != m_alertValue) {
        m_alertValue = value;
        m_alertRepeats = 0;
    }
    // While down, every poll reports it; once back, four reports let the
    // console take the new value, then it goes quiet.
    if (!remoteDown && m_alertRepeats >= kAlertReports) {
        return;
    }
    ++m_alertRepeats;
    COvfDataGroup group;
    group.Add(value, kItemAlert);
    Publish(group);
}

void CGwCommWorker::PublishInfo() {
    UpsInfo info;
    if (!m_pDriver->Info(info)) {
        return;
    }
    COvfDataGroup group;
    if (!info.maker.empty()) {
        group.Add(info.maker.c_str(), kItemUpsMaker);
    }
    if (!info.model.empty()) {
        group.Add(info.model.c_str(), kItemUpsModel);
    }
    if (!info.version.empty()) {
        group.Add(info.version.c_str(), kItemUpsVersion);
    }
    group.Add(info.ratedVoltage, kItemRatedVoltage);
    group.Add(info.ratedCurrent, kItemRatedCurrent);
    group.Add(info.ratedBatteryVoltage, kItemRatedBatteryVoltage);
    group.Add(info.ratedFrequency, kItemRatedFrequency);
    Publish(group);
}

void CGwCommWorker::Publish(const COvfDataGroup& group) {
    if (group.GetSize() == 0) {
        return;
    }
    if (m_hooks.send(group) == 0) {
        WatchLine(kModule, kWatchError, "publishing %d status items failed", group.GetSize());
    }
}

void CGwCommWorker::SendCommand(const UpsCommand& command) {
    if (m_needOpen) {
        OpenConfigured();
    }
    if (!m_pDriver) {
        WatchLine(kModule, kWatchWarning, "%s not sent: no UPS configured",
                  UpsCommandName(command.kind));
        return;
    }
    if (command.kind == UpsCommandKind::CancelTurnOff && m_deferred) {
        m_deferred = false;
        WatchLine(kModule, kWatchProgress, "the waiting turn-off is cancelled");
    }
    const bool turnOff =
        command.kind == UpsCommandKind::TurnOff || command.kind == UpsCommandKind::TurnOffRestore;
    const int most = m_pDriver->MaxTurnOffDelay();
    UpsCommand given = command;
    if (turnOff && most >= 0 && command.delaySeconds > most) {
        given.delaySeconds = most;
    }
    if (turnOff && !m_pDriver->CanDo(given)) {
        // Neither waited out nor announced as FSD: the UPS will not go off.
        m_pDriver->Command(given);  // logs why
        return;
    }
    if (turnOff || command.kind == UpsCommandKind::CancelTurnOff) {
        m_forcedShutdown = turnOff;
        ServeForcedShutdown();
        m_turnOffDueMs = turnOff ? MonotonicMs() + command.delaySeconds * 1000LL : -1;
        ServeDevice();
        // When the output goes, for the console's panel.
        COvfDataGroup due;
        due.Add(turnOff ? LocalTimeOfDay(std::time(nullptr) + command.delaySeconds) : -1,
                kItemTurnOffAt);
        Publish(due);
    }
    if (turnOff && most >= 0 && command.delaySeconds > most) {
        // The UPS cannot wait that long itself: wait here, then send the
        // command with the longest delay it takes, so the turn-off comes
        // when asked and never earlier.
        m_deferred = true;
        m_deferredCommand = given;
        m_deferredDue = Clock::now() + std::chrono::seconds(command.delaySeconds - most);
        WatchLine(kModule, kWatchProgress, "%s in %d s: sent to the UPS in %d s",
                  UpsCommandName(command.kind), command.delaySeconds, command.delaySeconds - most);
        return;
    }
    if (!m_opened) {
        m_opened = m_pDriver->Open() != 0;
    }
    m_pDriver->Command(command);
}

void CGwCommWorker::RunDeferred() {
    if (m_deferred && Clock::now() >= m_deferredDue) {
        m_deferred = false;
        if (!m_opened && m_pDriver) {
            m_opened = m_pDriver->Open() != 0;
        }
        if (m_pDriver) {
            m_pDriver->Command(m_deferredCommand);
        }
    }
}

void CGwCommWorker::LinkTest(int code) {
    if (m_needOpen) {
        m_settings = ReadLinkSettings(m_hooks.stored());
    }
    const int port = code == kLinkTestUsb ? kPortUsb : code;
    // Our own link may hold that very port: let go of it for the test.
    if (m_pDriver) {
        m_pDriver->Close();
    }
    m_opened = false;
    std::unique_ptr<CUpsDriver> test = MakeDriver(port, true);
    const bool connected = test && test->Open() != 0;
    const bool unavailable = test && !connected && test->PortUnavailable();
    if (test) {
        test->Close();
    }
    WatchLine(kModule, kWatchProgress, "link test on port code %d: %s", port,
              connected ? "connected" : (unavailable ? "port missing or in use" : "no UPS"));
    COvfDataGroup group;
    group.Add(connected ? 0 : 1, kItemLinkTestResult);
    Publish(group);
    if (unavailable) {
        COvfDataGroup missing;
        missing.Add(1, kItemPortUnavailable);
        Publish(missing);
    }
    // Back to the configured link at the next pass.
    m_needOpen = true;
}
