// Guards the USB HID link against a faithful in-memory device: finding the
// device by ids, report framing and pacing, the split of input reports into
// serial bytes and USB data, the watchdog and its one-device restart, the
// connection states, and the daemon thread on real time.
#include "ovusbhid/ovusbhidcomm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ovusbhid/manualclock.h"
#include "ovusbhid/memoryhiddevice.h"
#include "ovusbhid/steadyusbclock.h"

namespace {

using Report = CMemoryHidDevice::Report;

constexpr UINT kVendor = 0x0665;
constexpr UINT kProduct = 0x5161;
const std::string kUpsPath = "/dev/hidraw3";

// Records the connection states (and keeps the default ring delivery).
class RecordingLink : public COvUsbHidComm {
public:
    using COvUsbHidComm::COvUsbHidComm;
    ~RecordingLink() override { StopDaemon(); }
    std::vector<int> states;

private:
    void onUsbDeviceConnect(UINT, UINT, UINT, int state) override { states.push_back(state); }
};

class UsbLink : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = std::make_unique<CMemoryHidDevice>(clock_);
        device_ = device.get();
        device_->Plug("/dev/hidraw0", 0x046d, 0xc52b);   // a keyboard receiver
        device_->Plug("/dev/hidraw1", kVendor, 0x0001);  // same maker, other product
        device_->Plug(kUpsPath, kVendor, kProduct);
        link_ = std::make_unique<RecordingLink>(std::move(device), &clock_, false);
    }
    void Connect(UINT baud = 2400) {
        ASSERT_EQ(link_->InitUsb(kVendor, kProduct, baud), 1);
        written_ = device_->Written().size();
        clock_.TakeSleeps();
    }
    std::vector<Report> NewReports() {
        std::vector<Report> all = device_->Written();
        std::vector<Report> fresh(all.begin() + static_cast<long>(written_), all.end());
        written_ = all.size();
        return fresh;
    }
    static Report Pad(Report report, std::size_t length = 9) {
        report.resize(length, 0);
        return report;
    }

    ManualClock clock_;
    CMemoryHidDevice* device_ = nullptr;
    std::unique_ptr<RecordingLink> link_;
    std::size_t written_ = 0;
};

TEST_F(UsbLink, FindsTheDeviceByVendorAndProductAndSetsTheBaud) {
    EXPECT_EQ(link_->InitUsb(kVendor, kProduct, 2400), 1);
    EXPECT_EQ(device_->OpenedPaths(), std::vector<std::string>{kUpsPath});
    EXPECT_EQ(link_->states, std::vector<int>{0});
    EXPECT_EQ(device_->Written(), std::vector<Report>{Pad({0, 0x80, 208})});

    RecordingLink none(std::make_unique<CMemoryHidDevice>(clock_), &clock_, false);
    EXPECT_EQ(none.InitUsb(kVendor, kProduct, 2400), 0);
    EXPECT_TRUE(none.states.empty());
    EXPECT_EQ(none.SendData(reinterpret_cast<const BYTE*>("Q1\r"), 0), 0u);
}

// The divisor 500000 / baud goes out low byte first; below 1961 baud it
// needs the second byte, which a cut to one byte lost (1200 baud set 3125).
TEST_F(UsbLink, BaudSettingCarriesFiveHundredThousandOverBaud) {
    Connect();
    const struct {
        int baud;
        BYTE low, high;
    } cases[] = {{2400, 208, 0}, {9600, 52, 0},   {500000, 1, 0}, {1961, 254, 0}, {1960, 255, 0},
                 {1953, 0, 1},   {1200, 0xA0, 1}, {300, 0x82, 6}, {8, 0x24, 0xF4}};
    for (const auto& c : cases) {
        EXPECT_EQ(link_->SetBaud(c.baud), 1) << c.baud;
        EXPECT_EQ(NewReports(), std::vector<Report>{Pad({0, 0x80, c.low, c.high})}) << c.baud;
        EXPECT_EQ(link_->GetBaud(), c.baud);
    }
    for (int refused : {0, -2400, 7, 500001}) {
        EXPECT_EQ(link_->SetBaud(refused), 0) << refused;
        EXPECT_TRUE(NewReports().empty()) << refused;
        EXPECT_EQ(link_->GetBaud(), 8) << refused;
    }
}

// A device whose reports have room for the low byte only takes the rates
// that need no more.
TEST_F(UsbLink, AShortReportTakesOnlyRatesWhoseDivisorFitsOneByte) {
    auto* device = new CMemoryHidDevice(clock_, 3);
    device->Plug(kUpsPath, kVendor, kProduct);
    RecordingLink link(std::unique_ptr<IHidDevice>(device), &clock_, false);
    ASSERT_EQ(link.InitUsb(kVendor, kProduct, 2400), 1);
    EXPECT_EQ(link.SetBaud(1200), 0);
    EXPECT_EQ(link.SetBaud(9600), 1);
    EXPECT_EQ(device->Written(), (std::vector<Report>{Report{0, 0x80, 208}, Report{0, 0x80, 52}}));
}

TEST_F(UsbLink, SendDataFramesThreeBytesAPieceAndPacesByTheBaud) {
    Connect(2400);
    EXPECT_EQ(link_->SendData(reinterpret_cast<const BYTE*>("ABCDEFG"), 7), 1u);
    EXPECT_EQ(NewReports(),
              (std::vector<Report>{Pad({0, 0xA3, 'A', 'B', 'C'}), Pad({0, 0xA3, 'D', 'E', 'F'}),
                                   Pad({0, 0xA1, 'G'})}));
    EXPECT_EQ(clock_.TakeSleeps(), (std::vector<int>{14, 14, 5}));

    // Length 0: up to the first zero byte; the pacing follows the baud.
    ASSERT_EQ(link_->SetBaud(9600), 1);
    NewReports();
    const BYTE q1[] = {'Q', '1', '\r', 0, 'X'};
    EXPECT_EQ(link_->SendData(q1, 0), 1u);
    EXPECT_EQ(NewReports(), std::vector<Report>{Pad({0, 0xA3, 'Q', '1', '\r'})});
    EXPECT_EQ(clock_.TakeSleeps(), std::vector<int>{3});
}

TEST_F(UsbLink, SendDataStopsAtTheFirstReportTheDeviceDoesNotTake) {
    Connect();
    device_->SetWriteResult(0);
    EXPECT_EQ(link_->SendData(reinterpret_cast<const BYTE*>("ABCDEFG"), 7), 0u);
    EXPECT_EQ(device_->WriteAttempts(), 2);  // the baud report, then one piece
}

TEST_F(UsbLink, WriteDataSendsRawReportsOfFourBytes) {
    Connect();
    EXPECT_EQ(link_->WriteData("\x01\x02\x03\x04\x05\x06", 6), 1u);
    EXPECT_EQ(NewReports(), (std::vector<Report>{Pad({0, 1, 2, 3, 4}), Pad({0, 5, 6})}));
}

TEST_F(UsbLink, InputReportsSplitIntoSerialBytesAndUsbData) {
    Connect();
    device_->QueueInput(Pad({0, 0x83, '(', '2', '3', 'x', 'x'}, 9));
    device_->QueueInput(Pad({0, 0x87, '0', '.', '0', ' ', '1', '9', '9'}, 9));  // capped at 5
    device_->QueueInput(Pad({0, 0x05, 0x11, 0x22}, 4));                         // USB data
    device_->QueueInput({0, 0x84, 'A'});  // claims 4 bytes, carries 1
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(link_->DaemonPass(), 0);
    }
    BYTE buffer[64] = {};
    // Nothing reaches the rings until a read times out.
    EXPECT_EQ(link_->GetData(buffer, sizeof buffer, 0), 0u);
    link_->DaemonPass();
    const DWORD got = link_->GetData(buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "(230.0 1A");
    const DWORD usb = link_->ReadData(buffer, sizeof buffer, 0);
    EXPECT_EQ(Report(buffer, buffer + usb), (Report{0x05, 0x11, 0x22}));
}

TEST_F(UsbLink, RingsKeepWhatFitsAndAStateChangeEmptiesThem) {
    Connect();
    for (int i = 0; i < 1000; ++i) {  // 5000 serial bytes
        device_->QueueInput(Pad({0, 0x85, 'a', 'b', 'c', 'd', static_cast<BYTE>('0' + i % 10)}));
    }
    for (int i = 0; i < 1001; ++i) {
        link_->DaemonPass();
    }
    std::vector<BYTE> all(8192);
    const DWORD got = link_->GetData(all.data(), 8192, 0);
    ASSERT_EQ(got, 4096u);  // full: later bytes are dropped, earlier ones kept
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all.data()), 6), "abcd0a");

    device_->QueueInput(Pad({0, 0x82, 'o', 'k'}));
    link_->DaemonPass();
    link_->DaemonPass();
    ASSERT_EQ(link_->RestartDevice(), 1);
    EXPECT_EQ(link_->GetData(all.data(), 8192, 0), 0u);
}

TEST_F(UsbLink, WaitForStrMatchesInOrderOverTheSerialRing) {
    Connect();
    device_->QueueInput(Pad({0, 0x84, 'O', '\r', '\n', 'K'}));
    link_->DaemonPass();
    link_->DaemonPass();
    BYTE buffer[16] = {};
    DWORD got = 0;
    EXPECT_EQ(
        link_->WaitForStr(buffer, sizeof buffer, &got, reinterpret_cast<const BYTE*>("OK"), 2, 100),
        1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "O\r\nK");
    clock_.TakeSleeps();
    EXPECT_EQ(
        link_->WaitForStr(buffer, sizeof buffer, &got, reinterpret_cast<const BYTE*>("OK"), 2, 100),
        0);
    EXPECT_EQ(clock_.TakeSleeps().size(), 10u);  // 10 ms per empty poll
}

TEST_F(UsbLink, GetDataGivesUpAfterMoreThanTheTimeOutReadDataAtIt) {
    Connect();
    BYTE buffer[8];
    EXPECT_EQ(link_->GetData(buffer, sizeof buffer, 50), 0u);
    EXPECT_EQ(clock_.TakeSleeps().size(), 6u);
    EXPECT_EQ(link_->ReadData(buffer, sizeof buffer, 50), 0u);
    EXPECT_EQ(clock_.TakeSleeps().size(), 5u);
}

TEST_F(UsbLink, MoreThanThreeUnansweredWritesRestartOnlyThatDevice) {
    Connect();
    device_->SetWriteResult(0);
    for (int i = 0; i < 3; ++i) {
        link_->SendData(reinterpret_cast<const BYTE*>("Q1\r"), 0);
    }
    link_->DaemonPass();
    EXPECT_TRUE(device_->ResetPaths().empty());
    link_->SendData(reinterpret_cast<const BYTE*>("Q1\r"), 0);
    device_->SetWriteResult(1);
    link_->DaemonPass();
    EXPECT_EQ(device_->ResetPaths(), std::vector<std::string>{kUpsPath});
    EXPECT_EQ(link_->states, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(link_->IsConnected(), 1);
    EXPECT_EQ(NewReports().back(), Pad({0, 0x80, 208}));  // baud set again
}

TEST_F(UsbLink, AFailedResetReportsStateThreeAndStillReconnects) {
    Connect();
    device_->SetResetResult(0);
    EXPECT_EQ(link_->RestartDevice(), 1);
    EXPECT_EQ(link_->states, (std::vector<int>{0, 3, 0}));
}

TEST_F(UsbLink, IdleWatchdogRestartsOnlyAfterTheIntervalHasPassed) {
    Connect();
    link_->SetIdleRestartInterval(1000);
    for (int pass = 1; pass <= 4; ++pass) {  // each empty read waits 250 ms
        link_->DaemonPass();
        EXPECT_TRUE(device_->ResetPaths().empty()) << pass;
    }
    link_->DaemonPass();
    EXPECT_EQ(device_->ResetPaths().size(), 1u);

    // A report now and then keeps the device alive.
    link_->states.clear();
    for (int pass = 0; pass < 20; ++pass) {
        if (pass % 3 == 0) {
            device_->QueueInput(Pad({0, 0x81, '.'}));
        }
        link_->DaemonPass();
    }
    EXPECT_EQ(device_->ResetPaths().size(), 1u);
    EXPECT_TRUE(link_->states.empty());
}

TEST_F(UsbLink, AnUnpluggedDeviceIsReportedAndFoundAgainWhenItReturns) {
    Connect();
    device_->Unplug(kUpsPath);
    EXPECT_EQ(link_->DaemonPass(), 0);
    EXPECT_EQ(link_->states, (std::vector<int>{0, 1}));
    EXPECT_EQ(link_->IsConnected(), 0);
    EXPECT_EQ(link_->DaemonPass(), 1000);  // not back yet: wait a second
    device_->Plug(kUpsPath, kVendor, kProduct);
    EXPECT_EQ(link_->DaemonPass(), 0);
    EXPECT_EQ(link_->states, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(link_->IsConnected(), 1);
}

TEST(UsbLinkDaemon, TunnelsAQueryAndItsReplyOnRealTime) {
    CSteadyUsbClock clock;
    auto device = std::make_unique<CMemoryHidDevice>(clock);
    CMemoryHidDevice* bridge = device.get();
    bridge->Plug("/dev/hidraw9", kVendor, kProduct);
    // A bridge whose UPS answers "Q1\r" with a status line.
    std::string line;
    bridge->SetResponder([&](const Report& r) {
        if ((r[1] & 0xF0) != 0xA0) {
            return;
        }
        line.append(r.begin() + 2, r.begin() + 2 + (r[1] & 0x0F));
        if (line == "Q1\r") {
            const std::string reply = "(230.0 230.0 230.0 010 50.0 13.6 25.0 00001001\r";
            for (std::size_t i = 0; i < reply.size(); i += 5) {
                const std::string piece = reply.substr(i, 5);
                Report in(9, 0);
                in[1] = static_cast<BYTE>(0x80 | piece.size());
                std::copy(piece.begin(), piece.end(), in.begin() + 2);
                bridge->QueueInput(in);
            }
            line.clear();
        }
    });
    COvUsbHidComm link(std::move(device), &clock, true);
    ASSERT_EQ(link.InitUsb(kVendor, kProduct, 2400), 1);
    ASSERT_EQ(link.SendData(reinterpret_cast<const BYTE*>("Q1\r"), 0), 1u);
    BYTE buffer[128] = {};
    DWORD got = 0;
    EXPECT_EQ(
        link.WaitForStr(buffer, sizeof buffer, &got, reinterpret_cast<const BYTE*>("\r"), 1, 3000),
        1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got),
              "(230.0 230.0 230.0 010 50.0 13.6 25.0 00001001\r");
    const auto start = std::chrono::steady_clock::now();
    link.StopDaemon();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
