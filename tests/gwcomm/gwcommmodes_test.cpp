// Guards the UPS module's other set-ups through its channel: a contact-signal
// UPS (inputs, polarity reload on 272, a turn-off whose delay the module
// waits out before it drives the line), a remote UPS that cannot be reached
// (568 and the console's alert 2), serving this UPS to other computers (FSD
// only for a turn-off the UPS was really given, and not OFF while the output
// is still on; FSD announced by the shutdown sequence and the count of
// monitoring computers logged in), a remote UPS whose server announces its
// changes (polled at once), and a local USB link (kind 1) to the simulator's model behind an
// in-memory bridge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/remotedriver.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/usbupslink.h"
#include "netfixture.h"
#include "ovcomm/memorymodemlines.h"
#include "ovusbhid/memoryhiddevice.h"
#include "ovusbhid/steadyusbclock.h"
#include "support/eventually.h"
#include "upssimfixture.h"
#include "upssimmodel.h"

namespace {

// How long a test waits for an event that comes within a poll or two: as
// long as a loaded machine may need, since a wait ends when the event comes.
constexpr int kEventMs = 15000;

using upssim::Clock;

class GwCommModes : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        channel_ = std::string("Test\\gwmodes.") + info->name() + "." + std::to_string(getpid());
        ASSERT_TRUE(peer_.Join(channel_));
    }
    void Start(COvfDataGroup settings, std::function<std::unique_ptr<IHidDevice>()> usb = nullptr,
               int scanSeconds = 1) {
        settings.Add(scanSeconds, kItemScanTime);
        settings.Add(2, kItemCommStopDegree);
        ASSERT_EQ(peer_.SendMsg(settings, 0), 1);
        GwCommOptions options;
        options.channel = channel_;
        options.signalLines = &lines_;
        options.usbDevice = usb;
        // The bridge hands on what it gathered after a quiet quarter second.
        options.replyTimeoutMs = usb ? 2000 : 400;
        options.reopenMs = 1000;
        module_ = std::make_unique<CGwComm>(options);
        ASSERT_EQ(module_->Initialize(0), 1);
    }

    // Whether ups.status carries FSD within ms, asked every 100 ms.
    static bool ForcedShutdownWithin(gwnet::RawClient& client, int ms) {
        for (int waited = 0; waited < ms; waited += 100) {
            if (client.Ask("GET VAR ups ups.status").find("FSD") != std::string::npos) {
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }

    // A Megatec UPS behind the first USB bridge of the table: the model
    // answers each request the bridge gathers; q1Times, when given, gets the
    // time of each status request.
    std::function<std::unique_ptr<IHidDevice>()> MegatecBridge(
        std::vector<std::chrono::steady_clock::time_point>* q1Times = nullptr) {
        return [this, q1Times]() -> std::unique_ptr<IHidDevice> {
            auto device = std::make_unique<CMemoryHidDevice>(clock_);
            CMemoryHidDevice* d = device.get();
            const UsbBridgeId id = MegatecUsbBridges()[0];
            d->Plug("/dev/hidraw3", id.vendorId, id.productId);
            auto line = std::make_shared<std::string>();
            d->SetResponder([this, d, line, q1Times](const CMemoryHidDevice::Report& r) {
                if ((r[1] & 0xF0) != 0xA0) {
                    return;
                }
                for (int i = 0; i < (r[1] & 0x0F); ++i) {
                    const char c = static_cast<char>(r[2 + i]);
                    if (c != '\r') {
                        *line += c;
                        continue;
                    }
                    std::string reply;
                    {
                        std::lock_guard<std::mutex> lock(modelMutex_);
                        if (q1Times != nullptr && *line == "Q1") {
                            q1Times->push_back(std::chrono::steady_clock::now());
                        }
                        reply = model_.Handle(*line);
                    }
                    line->clear();
                    for (std::size_t at = 0; at < reply.size(); at += 5) {
                        const std::string piece = reply.substr(at, 5);
                        CMemoryHidDevice::Report in(9, 0);
                        in[1] = static_cast<BYTE>(0x80 | piece.size());
                        std::copy(piece.begin(), piece.end(), in.begin() + 2);
                        d->QueueInput(in);
                    }
                }
            });
            return device;
        };
    }

    upssim::Home home_;
    std::string channel_;
    upssim::Peer peer_;
    CMemoryModemLines lines_;
    // What the USB bridges use; declared before the module, which they outlive.
    std::mutex modelMutex_;
    CUpsSimModel model_;
    CSteadyUsbClock clock_;
    std::unique_ptr<CGwComm> module_;
};

TEST_F(GwCommModes, ContactSignalUpsFollowsItsLinesAndPolarity) {
    home_.Settings("[CONFIG]\nupstype=1\n");
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(1, kItemComm);
    settings.Add(0, kItemVolPolarity);
    settings.Add(0, kItemBatPolarity);
    settings.Add(1, kItemPowerPolarity);
    Start(settings);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 5000));
    EXPECT_TRUE(peer_.WaitFor(kItemUpsType, 1, 100));
    EXPECT_TRUE(peer_.Items(kItemInputVoltage).empty()) << "contacts measure nothing";
    EXPECT_TRUE(lines_.Dtr()) << "cathode shutdown line rests asserted";

    std::size_t mark = peer_.Mark();
    ModemStatus status;
    status.cts = true;
    lines_.SetStatus(status);
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 1, 3000, mark));

    // The dialogs rewire the mains contact as cathode.
    mark = peer_.Mark();
    COvfDataGroup polarity;
    polarity.Add(1, kItemVolPolarity);
    ASSERT_EQ(peer_.SendMsg(polarity, 0), 1);
    COvfDataGroup reload;
    reload.Add(1, kItemPolarityChanged);
    ASSERT_EQ(peer_.SendMsg(reload, 0), 1);
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 0, 3000, mark));

    // A crisis turn-off after 2 s: the line moves only when the time is up.
    COvfDataGroup off;
    off.Add(2, kItemCmdUpsTurnOff);
    const Clock::time_point sent = Clock::now();
    ASSERT_EQ(peer_.SendMsg(off, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(lines_.Dtr()) << "not before the delay";
    Clock::time_point active;
    ASSERT_TRUE(peer_.WaitFor(kItemUpsShutdownActive, 1, 4000, mark, &active));
    EXPECT_FALSE(lines_.Dtr());
    EXPECT_GE(active - sent, std::chrono::milliseconds(1900));
}

TEST_F(GwCommModes, UnreachableRemoteUpsIsReportedToTheConsole) {
    COvfDataGroup settings;
    settings.Add(2, kItemLink);
    settings.Add("127.0.0.1", kItemIp);
    settings.Add(gwnet::FreePort(), kItemNetPort);
    settings.Add("secret", kItemNetVer);
    Start(settings);
    EXPECT_TRUE(peer_.WaitFor(kItemDisconnected, 1, 6000));
    EXPECT_TRUE(peer_.WaitFor(kItemAlert, 2, 3000));
    // Repeated, so that the console shows it at its fourth report.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(6);
    while (peer_.Items(kItemAlert).size() < 4 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(peer_.Items(kItemAlert).size(), 4u);
}

// A monitoring computer polling once a minute still learns of a mains
// failure, FSD and a low battery at once: the server announces each change
// and the module polls then.
TEST_F(GwCommModes, ARemoteUpsIsPolledAtOnceWhenItsServerAnnouncesAChange) {
    CUpsServer server;
    UpsServerSettings s;
    s.listenAddress = "127.0.0.1";
    s.port = 0;
    s.password = "secret";
    UpsStatus st;
    st.connected = true;
    st.inputVoltage = 230;
    st.batteryCapacity = 100;
    server.Update(st);
    ASSERT_EQ(server.Start(s), 1);
    COvfDataGroup settings;
    settings.Add(2, kItemLink);
    settings.Add("127.0.0.1", kItemIp);
    settings.Add(server.Port(), kItemNetPort);
    settings.Add("secret", kItemNetVer);
    Start(settings, nullptr, 60);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 5000));
    // Let the first poll's moment pass, so only a notice can bring the next.
    usleep(300 * 1000);
    struct Step {
        UINT item;
        std::function<void()> change;
    } steps[] = {
        {kItemMainsFailed,
         [&] {
             st.mainsFailed = 1;
             server.Update(st);
         }},
        {kItemUpsShutdownActive, [&] { server.SetForcedShutdown(true); }},
        {kItemBatteryLow,
         [&] {
             st.batteryLow = 1;
             server.Update(st);
         }},
    };
    for (const Step& step : steps) {
        const std::size_t mark = peer_.Mark();
        step.change();
        EXPECT_TRUE(peer_.WaitFor(step.item, 1, 5000, mark)) << step.item;
    }
    server.Stop();
}

TEST_F(GwCommModes, ServesThisUpsToLoggedInClientsOnly) {
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    const int port = gwnet::FreePort();
    home_.Settings("[PORTS]\nCOM9=" + sim.Path() + "\n[NETWORK]\nlisten=127.0.0.1\n");
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(9, kItemComm);
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    Start(settings);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));

    gwnet::RawClient anonymous(port);
    ASSERT_TRUE(anonymous.Connected());
    EXPECT_EQ(anonymous.Ask("GET VAR ups ups.status").rfind("ERR ", 0), 0u);

    gwnet::RawClient client(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("USERNAME monitor"), "OK");
    EXPECT_EQ(client.Ask("PASSWORD secret"), "OK");
    std::string status = client.Ask("GET VAR ups ups.status");
    EXPECT_NE(status.find("OL"), std::string::npos) << status;
    const std::size_t mark = peer_.Mark();
    sim.Send("mains fail");
    ASSERT_TRUE(peer_.WaitFor(kItemMainsFailed, 1, kEventMs, mark));
    status = client.Ask("GET VAR ups ups.status");
    EXPECT_NE(status.find("OB"), std::string::npos) << status;

    // The shutdown sequence turns this UPS off: monitoring computers are told
    // to shut down first (FSD) until the turn-off is cancelled.
    COvfDataGroup turnOff;
    turnOff.Add(30, kItemCmdUpsTurnOff);
    ASSERT_EQ(peer_.SendMsg(turnOff, 0), 1);
    EXPECT_TRUE(ForcedShutdownWithin(client, kEventMs));
    // The UPS counts down with its output still on: that is not OFF yet.
    ASSERT_TRUE(peer_.WaitFor(kItemUpsShutdownActive, 1, kEventMs, mark));
    EXPECT_EQ(client.Ask("GET VAR ups ups.status"), "VAR ups ups.status \"FSD OB\"");
}

// The shutdown sequence tells the monitoring computers to shut down before
// the UPS is even turned off, and the module says who is still logged in.
TEST_F(GwCommModes, TheRoomIsToldToShutDownAndCounted) {
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    const int port = gwnet::FreePort();
    home_.Settings("[PORTS]\nCOM9=" + sim.Path() + "\n[NETWORK]\nlisten=127.0.0.1\n");
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(9, kItemComm);
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    std::size_t mark = peer_.Mark();
    Start(settings);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 5000));
    EXPECT_TRUE(peer_.WaitFor(kItemMonitorsLoggedIn, 0, 3000, mark));
    RemoteSettings r;
    r.port = port;
    r.password = "secret";
    auto a = std::make_unique<CRemoteDriver>(r);
    CRemoteDriver b(r);
    ASSERT_EQ(a->Open(), 1);
    ASSERT_EQ(b.Open(), 1);
    ASSERT_TRUE(peer_.WaitFor(kItemMonitorsLoggedIn, 2, 3000));
    const auto lists = peer_.Items(kItemMonitorsList);
    ASSERT_FALSE(lists.empty());
    EXPECT_STREQ(lists.back().Get_string(), "127.0.0.1 127.0.0.1");

    UpsStatus s;
    ASSERT_EQ(b.Poll(s), 1);
    EXPECT_EQ(s.shutdownActive, 0);
    COvfDataGroup announce;
    announce.Add(1, kItemCmdAnnounceFsd);
    ASSERT_EQ(peer_.SendMsg(announce, 0), 1);
    bool told = false;
    for (int i = 0; i < 50 && !told; ++i) {
        told = b.Poll(s) == 1 && s.shutdownActive == 1;
        usleep(100 * 1000);
    }
    EXPECT_TRUE(told) << "FSD before any turn-off";
    mark = peer_.Mark();
    a.reset();  // logs out
    ASSERT_TRUE(peer_.WaitFor(kItemMonitorsLoggedIn, 1, 3000, mark));
    COvfDataGroup withdraw;
    withdraw.Add(0, kItemCmdAnnounceFsd);
    ASSERT_EQ(peer_.SendMsg(withdraw, 0), 1);
    bool clear = false;
    for (int i = 0; i < 50 && !clear; ++i) {
        clear = b.Poll(s) == 1 && s.shutdownActive == 0;
        usleep(100 * 1000);
    }
    EXPECT_TRUE(clear);
}

// A turn-off that the UPS cannot be given (a contact-signal UPS has no
// restore time) must not tell the monitoring computers to shut down, or
// they would go down, and go down again at every start, for nothing.
TEST_F(GwCommModes, ARefusedTurnOffReportsNoForcedShutdown) {
    const int port = gwnet::FreePort();
    home_.Settings("[CONFIG]\nupstype=1\n[NETWORK]\nlisten=127.0.0.1\n");
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(1, kItemComm);
    settings.Add(1, kItemPowerPolarity);
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    Start(settings);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 5000));
    gwnet::RawClient client(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("USERNAME monitor"), "OK");
    EXPECT_EQ(client.Ask("PASSWORD secret"), "OK");
    const WORD now[4] = {0xFFFF, 0, 0xFFFF, 600};    // off now, back in ten minutes
    const WORD later[4] = {0xFFFF, 1, 0xFFFF, 600};  // the same, waited out first
    for (const WORD* words : {now, later}) {
        COvfDataGroup off;
        COvfData item;
        item.m_nID = kItemCmdUpsTurnOff;
        item.Set_Buffer(reinterpret_cast<const BYTE*>(words), 4 * sizeof(WORD));
        off.Add(item);
        ASSERT_EQ(peer_.SendMsg(off, 0), 1);
        usleep(300 * 1000);  // deliberate: with the wait below, time for a wrong turn-off
        EXPECT_FALSE(ForcedShutdownWithin(client, 1500)) << "delay " << words[1];
        EXPECT_TRUE(lines_.Dtr()) << "the shutdown line never moved";
    }
}

TEST_F(GwCommModes, LocalUsbLinkReachesTheUpsThroughATableBridge) {
    std::mutex& modelMutex = modelMutex_;
    CUpsSimModel& model = model_;
    COvfDataGroup settings;
    settings.Add(1, kItemLink);
    settings.Add(6, kItemComm);  // kind 1 means USB whatever the port code says
    Start(settings, MegatecBridge());
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 8000));
    EXPECT_FALSE(peer_.Items(kItemRatedVoltage).empty()) << "F read at connection";
    const std::size_t mark = peer_.Mark();
    {
        std::lock_guard<std::mutex> lock(modelMutex);
        std::string error;
        model.Control("mains fail", error);
    }
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 1, 4000, mark));
    // The dialogs' link test names USB by the code 5.
    COvfDataGroup test;
    test.Add(5, kItemLinkTest);
    ASSERT_EQ(peer_.SendMsg(test, 0), 1);
    EXPECT_TRUE(peer_.WaitFor(kItemLinkTestResult, 0, 6000, mark));
}

// A Megatec UPS gives no runtime: the module estimates it from the charge
// and load against the user's battery model, else the learnt one, and says
// which.
TEST_F(GwCommModes, AUpsWithoutARuntimeGetsOneFromTheBatteryModel) {
    COvfDataGroup settings;
    settings.Add(1, kItemLink);
    settings.Add(60, kItemBatteryMinutes);
    Start(settings, MegatecBridge());
    ASSERT_TRUE(peer_.WaitFor(kItemBatteryRuntimeSource, kRuntimeEstimatedSet, 8000));
    const std::vector<COvfData> runtime = peer_.Items(kItemBatteryRuntime);
    ASSERT_FALSE(runtime.empty());
    EXPECT_GT(runtime.back().Get_int(), 0);
    // The user clears the model; the service has learnt one meanwhile.
    const std::size_t mark = peer_.Mark();
    COvfDataGroup learnt;
    COvfData model;
    model.m_nID = kItemBatteryModelLearnt;
    model.Set_float(1800);
    learnt.Add(model);
    learnt.Add(0, kItemBatteryMinutes);
    ASSERT_EQ(peer_.SendMsg(learnt, 0), 1);
    EXPECT_TRUE(peer_.WaitFor(kItemBatteryRuntimeSource, kRuntimeEstimatedLearnt, 8000, mark));
}

// scantime 0 on the USB link: the next status request goes out as soon as
// the bridge has handed on the last reply.
TEST_F(GwCommModes, ScanTimeZeroPollsTheUsbLinkOneExchangeAfterTheOther) {
    std::vector<std::chrono::steady_clock::time_point> times;
    COvfDataGroup settings;
    settings.Add(1, kItemLink);
    settings.Add(6, kItemComm);
    Start(settings, MegatecBridge(&times), 0);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, 8000));
    std::vector<std::chrono::steady_clock::time_point> seen;
    for (int i = 0; i < 600; ++i) {
        {
            std::lock_guard<std::mutex> lock(modelMutex_);
            seen = times;
        }
        if (seen.size() >= 14) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(seen.size(), 14u);
    // Ten polls closer together than once a second could ever give.
    EXPECT_LT(seen[13] - seen[4], std::chrono::seconds(9));
    // The UPS says the same each time: its count of readings goes out once a
    // second rather than after each poll, which would wake every member of
    // the channel as often; it still counts every reading.
    const std::size_t mark = peer_.Mark();
    const auto from = std::chrono::steady_clock::now();
    const std::size_t polled = seen.size();
    ASSERT_TRUE(awtest::Eventually([&] {
        std::lock_guard<std::mutex> lock(modelMutex_);
        return times.size() >= polled + 12;
    }));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const std::vector<COvfData> told = peer_.Items(kItemReadings, mark);
    ASSERT_GE(told.size(), 2u);
    EXPECT_LE(static_cast<double>(told.size()), seconds + 1) << "in " << seconds << " s";
    EXPECT_GE(told.back().Get_int() - told.front().Get_int(), 6);
}

}  // namespace
