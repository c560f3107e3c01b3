// Guards the Megatec driver on a real pseudo-terminal and on the in-memory
// USB bridge: good replies become status, every kind of bad reply (garbage,
// truncated, over-long, echo, silence) fails the poll without status, one
// with a number out of range is used without it, an echoing line still
// works, refused commands send nothing, and
// waiting for a reply is a sleep, not a poll.
#include "gwcomm/megatecdriver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "gwcomm/serialupslink.h"
#include "gwcomm/usbupslink.h"
#include "ovcomm/ptyfixture.h"
#include "ovusbhid/memoryhiddevice.h"
#include "ovusbhid/steadyusbclock.h"
#include "ptyfarend.h"

namespace {

const std::string kQ1 = "(229.5 231.0 230.1 012 50.1 27.2 25.0 00001001\r";
const std::string kF = "#230.0 004 024.0 50.0\r";

class MegatecOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(pty_.master(), 0);
        far_.Answer([](const std::string& r) { return r == "Q1" ? kQ1 : (r == "F" ? kF : ""); });
        const int fd = pty_.TakeSlave();
        std::vector<CMegatecDriver::LinkOpener> openers;
        openers.push_back([fd](bool&) -> std::unique_ptr<IUpsByteLink> {
            auto link = std::make_unique<CSerialUpsLink>();
            if (link->Open(OvPortDescriptor{fd}, 2400) == 0) {
                return nullptr;
            }
            return link;
        });
        driver_ = std::make_unique<CMegatecDriver>(std::move(openers), 0.0f, "test", 300);
        ASSERT_EQ(driver_->Open(), 1);
    }
    Pty pty_;
    FarEnd far_{pty_};
    std::unique_ptr<CMegatecDriver> driver_;
};

TEST_F(MegatecOnPty, OpenReadsTheRatingAndPollMapsTheReply) {
    UpsInfo info;
    ASSERT_TRUE(driver_->Info(info));
    EXPECT_FLOAT_EQ(info.ratedBatteryVoltage, 24.0f);
    UpsStatus s;
    ASSERT_EQ(driver_->Poll(s), 1);
    EXPECT_TRUE(s.connected);
    EXPECT_FLOAT_EQ(s.inputVoltage, 229.5f);
    EXPECT_FLOAT_EQ(s.outputLoad, 12.0f);
    EXPECT_EQ(s.batteryVoltage, 27);
    EXPECT_TRUE(s.capacityKnown);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 100.0f);  // 27.2 V: above float charge of 24 V
    EXPECT_EQ(s.upsType, 1);
    EXPECT_EQ(s.beeperOn, 1);
}

TEST_F(MegatecOnPty, BadRepliesFailThePollAndLeaveNoValue) {
    const std::string bad[] = {
        "garbage\r",
        "(229.5 231.0 230.1\r",                        // truncated
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 0000",  // no end: times out
        "(" + std::string(400, '9') + "\r",            // over-long
        "Q1\r",                                        // only an echo
        "",                                            // silence
    };
    for (const std::string& reply : bad) {
        far_.Answer([reply](const std::string&) { return reply; });
        UpsStatus s;
        s.inputVoltage = -1;
        EXPECT_EQ(driver_->Poll(s), 0) << reply.substr(0, 40);
        EXPECT_FALSE(s.connected);
        EXPECT_FLOAT_EQ(s.inputVoltage, -1) << reply.substr(0, 40);
    }
    // Survived: the next good reply is read as ever, not mixed with leftovers.
    far_.Answer([](const std::string&) { return kQ1; });
    UpsStatus s;
    EXPECT_EQ(driver_->Poll(s), 1);
    EXPECT_FLOAT_EQ(s.inputVoltage, 229.5f);
}

TEST_F(MegatecOnPty, AReplyWithAnImpossibleNumberIsUsedWithoutIt) {
    far_.Answer([](const std::string& r) {
        return r == "Q1" ? std::string("(999.9 231.0 230.1 012 50.1 27.2 25.0 10001001\r") : kF;
    });
    UpsStatus s;
    EXPECT_EQ(driver_->Poll(s), 1);
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.inputVoltageKnown);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_FLOAT_EQ(s.outputVoltage, 230.1f);
}

TEST_F(MegatecOnPty, AnEchoedRequestIsSkippedBeforeTheReply) {
    far_.Answer([](const std::string& r) { return r + "\r" + (r == "Q1" ? kQ1 : ""); });
    UpsStatus s;
    EXPECT_EQ(driver_->Poll(s), 1);
    EXPECT_FLOAT_EQ(s.outputVoltage, 230.1f);
}

TEST_F(MegatecOnPty, CommandsGoOutAsWrittenAndRefusedOnesNotAtAll) {
    UpsCommand test{UpsCommandKind::TestMinutes, 3};
    EXPECT_EQ(driver_->Command(test), 1);
    UpsCommand tooLong{UpsCommandKind::TestMinutes, 120};
    EXPECT_EQ(driver_->Command(tooLong), 0);
    UpsCommand off{UpsCommandKind::TurnOffRestore, 0, 45, 0};
    EXPECT_EQ(driver_->Command(off), 1);
    UpsCommand tooFar{UpsCommandKind::TurnOff, 0, 3600};
    EXPECT_EQ(driver_->Command(tooFar), 0);
    // A poll waits for its reply: the far end has read everything before it.
    UpsStatus s;
    ASSERT_EQ(driver_->Poll(s), 1);
    const std::vector<std::string> requests = far_.Requests();
    ASSERT_EQ(requests.size(), 5u);  // Q1 and F of Open, the two sent, the poll's Q1
    EXPECT_EQ(requests[2], "T03");
    EXPECT_EQ(requests[3], "S.8R0003") << "back with the mains, not R0000 (stay off)";
    EXPECT_EQ(requests[4], "Q1");
}

// Times this thread went to sleep since the process began.
long Sleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A UPS that takes its time to answer: the driver sleeps until the reply's
// bytes arrive, rather than waking every few milliseconds to look for them
// (which cost a wake-up each 10 ms of every exchange).
TEST_F(MegatecOnPty, WaitingForASlowReplyIsOneSleep) {
    far_.Answer([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // of the 300 allowed
        return kQ1;
    });
    const long before = Sleeps();
    UpsStatus s;
    ASSERT_EQ(driver_->Poll(s), 1);
    EXPECT_LT(Sleeps() - before, 10);
}

TEST(MegatecCandidates, TheFirstLineThatAnswersIsKeptAndAMissingPortIsReported) {
    std::vector<CMegatecDriver::LinkOpener> none;
    none.push_back([](bool& unavailable) -> std::unique_ptr<IUpsByteLink> {
        unavailable = true;
        return nullptr;
    });
    CMegatecDriver missing(std::move(none), 0.0f, "missing");
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_TRUE(missing.PortUnavailable());
    UpsStatus s;
    EXPECT_EQ(missing.Poll(s), 0);

    Pty silent;
    Pty answering;
    FarEnd far(answering);
    far.Answer([](const std::string& r) { return r == "Q1" ? kQ1 : ""; });
    std::vector<CMegatecDriver::LinkOpener> openers;
    for (Pty* pty : {&silent, &answering}) {
        const int fd = pty->TakeSlave();
        openers.push_back([fd](bool&) -> std::unique_ptr<IUpsByteLink> {
            auto link = std::make_unique<CSerialUpsLink>();
            if (link->Open(OvPortDescriptor{fd}, 2400) == 0) {
                return nullptr;
            }
            return link;
        });
    }
    CMegatecDriver automatic(std::move(openers), 0.0f, "auto", 200);
    ASSERT_EQ(automatic.Open(), 1);
    EXPECT_FALSE(automatic.PortUnavailable());
    EXPECT_EQ(automatic.Poll(s), 1);
    EXPECT_FALSE(automatic.Info(*std::make_unique<UpsInfo>())) << "no F answer, no rating";
}

TEST(MegatecUsb, TheDriverSpeaksThroughATableBridge) {
    CSteadyUsbClock clock;
    auto device = std::make_unique<CMemoryHidDevice>(clock);
    CMemoryHidDevice* bridge = device.get();
    const UsbBridgeId id = MegatecUsbBridges()[0];
    bridge->Plug("/dev/hidraw7", id.vendorId, id.productId);
    std::string line;
    bridge->SetResponder([&](const CMemoryHidDevice::Report& r) {
        if ((r[1] & 0xF0) != 0xA0) {
            return;
        }
        line.append(r.begin() + 2, r.begin() + 2 + (r[1] & 0x0F));
        if (line.back() != '\r') {
            return;
        }
        const std::string reply = line == "Q1\r" ? kQ1 : (line == "F\r" ? kF : "");
        line.clear();
        for (std::size_t i = 0; i < reply.size(); i += 5) {
            const std::string piece = reply.substr(i, 5);
            CMemoryHidDevice::Report in(9, 0);
            in[1] = static_cast<BYTE>(0x80 | piece.size());
            std::copy(piece.begin(), piece.end(), in.begin() + 2);
            bridge->QueueInput(in);
        }
    });
    std::vector<CMegatecDriver::LinkOpener> openers;
    openers.push_back([&device](bool&) -> std::unique_ptr<IUpsByteLink> {
        auto link = std::make_unique<CUsbUpsLink>(std::move(device));
        if (link->Open(2400) == 0) {
            return nullptr;
        }
        return link;
    });
    CMegatecDriver driver(std::move(openers), 0.0f, "usb", 2000);
    ASSERT_EQ(driver.Open(), 1);
    UpsStatus s;
    // The bridge hands the reply on after a quiet quarter second: the driver
    // sleeps through it instead of looking every 10 ms.
    const long before = Sleeps();
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_LT(Sleeps() - before, 10);
    EXPECT_FLOAT_EQ(s.inputFrequency, 50.1f);
    UpsInfo info;
    EXPECT_TRUE(driver.Info(info));
}

}  // namespace
