// Guards the serial link on real pseudo-terminals: both read models, the ring's
// overflow rule, WaitForStr matching and time-outs (also under a steady
// stream), whole and bounded writes, a far end that hangs up.
#include "ovcomm/ovcomm.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ovcomm/ptyfixture.h"
#include "support/eventually.h"

namespace {

using Clock = std::chrono::steady_clock;

const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

class ReadModel : public ::testing::TestWithParam<ComReadType> {
protected:
    void SetUp() override {
        ASSERT_GE(pty_.master(), 0);
        ASSERT_EQ(comm_.Initialize(OvPortDescriptor{pty_.TakeSlave()}, 2400, GetParam()), 1);
    }
    Pty pty_;
    COvComm comm_;
};

TEST_P(ReadModel, WaitForStrMatchesPatternBytesInOrderAcrossOtherBytes) {
    struct Case {
        const char* input;
        const char* pattern;
        DWORD found;
        const char* consumed;
    } cases[] = {
        {"O\r\nK", "OK", 1, "O\r\nK"},   {"noise OK tail", "OK", 1, "noise OK"},
        {"KO", "OK", 0, "KO"},  // K before O: the match never completes
        {"(230.0 ", "\r", 0, "(230.0 "}, {"", "", 1, ""},
    };
    for (const Case& c : cases) {
        pty_.Write(c.input);
        BYTE buffer[64] = {};
        DWORD got = 99;
        const DWORD found = comm_.WaitForStr(buffer, sizeof buffer, &got, Bytes(c.pattern),
                                             static_cast<DWORD>(std::strlen(c.pattern)), 300);
        EXPECT_EQ(found, c.found) << c.input;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), c.consumed) << c.input;
        BYTE rest[64];
        comm_.GetData(rest, sizeof rest, 50);  // drop what the case left behind
    }
}

TEST_P(ReadModel, WaitForStrKeepsMatchingPastAFullBuffer) {
    pty_.Write("0123456789OK");
    BYTE buffer[4] = {};
    DWORD got = 0;
    EXPECT_EQ(comm_.WaitForStr(buffer, sizeof buffer, &got, Bytes("OK"), 2, 500), 1u);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
}

TEST_P(ReadModel, GetDataWithNothingArrivingReturnsZeroAfterTheTimeOut) {
    BYTE buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(comm_.GetData(buffer, sizeof buffer, 200), 0u);
    const long took = MsSince(start);
    EXPECT_GE(took, 180);
    EXPECT_LT(took, 1500);
}

TEST_P(ReadModel, GetDataReturnsArrivedBytesAndStopsAtMax) {
    pty_.Write("(229.5 229.5 230.1 012 50.1 13.6 25.0 00001001\r");
    BYTE buffer[64] = {};
    DWORD got = 0;
    const auto start = Clock::now();
    while (got < 10 && MsSince(start) < 2000) {
        got += comm_.GetData(buffer + got, 10 - got, 100);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "(229.5 229");
}

TEST_P(ReadModel, SendDataOfLengthZeroSendsUpToTheFirstZeroByte) {
    const BYTE data[] = {'Q', '1', '\r', 0, 'X', 'Y'};
    EXPECT_EQ(comm_.SendData(data, 0), 1);
    EXPECT_EQ(pty_.Read(6, 200), "Q1\r");
    EXPECT_EQ(comm_.SendData(data, sizeof data), 1);
    EXPECT_EQ(pty_.Read(6), std::string(reinterpret_cast<const char*>(data), sizeof data));
}

TEST_P(ReadModel, SendDataGoesOnAfterPartialWritesUntilEveryByteIsOut) {
    // Far more than the terminal buffers, read slowly, so writes come back
    // partial and the link must wait and go on.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    std::string received;
    // Read until every byte came: a loaded machine may leave either side
    // without the processor for seconds between two pieces.
    std::thread reader([&] { received = pty_.Read(big.size(), awtest::kPatienceMs); });
    EXPECT_EQ(
        comm_.SendData(reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size())),
        1);
    reader.join();
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(received == big);
}

TEST_P(ReadModel, AFarEndThatHangsUpNeitherHangsNorSpinsTheLink) {
    pty_.Write("last words");
    BYTE buffer[32] = {};
    DWORD got = 0;
    EXPECT_EQ(comm_.WaitForStr(buffer, sizeof buffer, &got, Bytes("words"), 5, 1000), 1u);
    pty_.CloseMaster();

    const auto start = Clock::now();
    EXPECT_EQ(comm_.GetData(buffer, sizeof buffer, 200), 0u);
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_EQ(comm_.SendData(Bytes("Q1\r"), 0), 0);

    // A dead line must not keep a thread busy.
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    EXPECT_LT(cpuMs, 150.0);

    const auto closing = Clock::now();
    comm_.Close();
    EXPECT_LT(MsSince(closing), 2000);
}

INSTANTIATE_TEST_SUITE_P(BothModels, ReadModel, ::testing::Values(kComReadThreaded, kComReadDirect),
                         [](const auto& info) {
                             return std::string(info.param == kComReadThreaded ? "Threaded"
                                                                               : "Direct");
                         });

// A port that counts the bytes its reader thread has put into the ring.
class CountingComm : public COvComm {
public:
    ~CountingComm() override { Close(); }  // the reader calls into this class
    std::atomic<std::size_t> received{0};

protected:
    void onDataReady(BYTE* data, DWORD length) override {
        COvComm::onDataReady(data, length);
        received += length;
    }
};

TEST(ReceiveRing, FiveThousandUnreadBytesLeaveTheLastFourThousandNinetySix) {
    Pty pty;
    CountingComm comm;
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 9600, kComReadThreaded), 1);
    std::string sent(5000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i % 251);
    }
    pty.Write(sent);
    // Every byte is in the ring before anything is read.
    ASSERT_TRUE(awtest::Eventually([&] { return comm.received == sent.size(); }));

    std::string got(8192, '\0');
    const DWORD n = comm.GetData(reinterpret_cast<BYTE*>(got.data()), 8192, 0);
    ASSERT_EQ(n, 4096u);
    got.resize(n);
    EXPECT_TRUE(got == sent.substr(5000 - 4096));
    EXPECT_EQ(comm.GetData(reinterpret_cast<BYTE*>(got.data()), 1, 0), 0u);
}

// A modem or UPS that chatters without ever sending the awaited reply: the
// wait lasts its whole time-out. Counting each wake as a millisecond ended a
// 500 ms wait after about 90 ms, as bytes woke the waiter every few
// hundred microseconds.
TEST(StreamingInput, WaitsLastTheirWholeTimeOut) {
    Pty pty;
    COvComm comm;
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 115200, kComReadThreaded), 1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            pty.Write("x");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    BYTE buffer[64];
    DWORD got = 0;
    auto start = Clock::now();
    EXPECT_EQ(comm.WaitForStr(buffer, sizeof buffer, &got, Bytes("OK"), 2, 500), 0u);
    EXPECT_GE(MsSince(start), 500);
    EXPECT_EQ(got, sizeof buffer);

    std::string all(1 << 20, '\0');
    start = Clock::now();
    const DWORD n = comm.GetData(reinterpret_cast<BYTE*>(all.data()), 1 << 20, 300);
    EXPECT_GE(MsSince(start), 300);
    EXPECT_GT(n, 0u);
    stop = true;
    writer.join();
}

class ShortWriteBound : public COvComm {
public:
    ~ShortWriteBound() override { Close(); }

protected:
    void onSetCommTimeouts(COvCommTimeouts& timeouts) override { timeouts.writeTimeoutMs = 200; }
};

TEST(SendData, AFarEndThatStopsReadingTimesTheWriteOut) {
    Pty pty;
    ShortWriteBound comm;
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 2400, kComReadThreaded), 1);
    std::string big(1 << 20, 'x');
    const auto start = Clock::now();
    EXPECT_EQ(
        comm.SendData(reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size())),
        0);
    const long took = MsSince(start);
    EXPECT_GE(took, 180);
    EXPECT_LT(took, 3000);
}

TEST(Initialize, RefusesASecondOpenAndWhatIsNotATerminal) {
    Pty pty;
    COvComm comm;
    EXPECT_EQ(comm.SendData(Bytes("x"), 1), 0);  // closed
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 19200, kComReadThreaded), 1);
    EXPECT_EQ(comm.GetCurrentBaud(), 19200);
    Pty other;
    const int otherFd = other.slave();
    EXPECT_EQ(comm.Initialize(OvPortDescriptor{otherFd}, 2400, kComReadThreaded), 0);
    EXPECT_EQ(comm.GetOpenFailure(), kComOpenAlreadyOpen);
    EXPECT_EQ(comm.GetCurrentBaud(), 19200);
    EXPECT_NE(fcntl(otherFd, F_GETFD), -1);  // a refused descriptor stays the caller's

    COvComm pipeLink;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(pipeLink.Initialize(OvPortDescriptor{fds[0]}, 2400, kComReadThreaded), 0);
    EXPECT_EQ(pipeLink.GetOpenFailure(), kComOpenNotTerminal);
    close(fds[0]);
    close(fds[1]);

    COvComm oddBaud;
    Pty third;
    EXPECT_EQ(oddBaud.Initialize(OvPortDescriptor{third.slave()}, 12345, kComReadThreaded), 0);
    EXPECT_EQ(oddBaud.GetOpenFailure(), kComOpenSetupFailed);
}

TEST(Initialize, LineIsRawEightNoneOneWithoutFlowControl) {
    Pty pty;
    const int slave = pty.slave();
    COvComm comm;
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 2400, kComReadThreaded), 1);
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    // Bytes a terminal would translate pass unchanged both ways.
    pty.Write(std::string("\r\n\x03\x11\x13\0", 6));
    BYTE buffer[8] = {};
    DWORD got = 0;
    const auto start = Clock::now();
    while (got < 6 && MsSince(start) < 2000) {
        got += comm.GetData(buffer + got, 6 - got, 100);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got),
              std::string("\r\n\x03\x11\x13\0", 6));
    EXPECT_EQ(comm.SendData(Bytes("\n\r"), 2), 1);
    EXPECT_EQ(pty.Read(2), "\n\r");
}

TEST(ModemLines, FailWhereThereAreNoLines) {
    COvComm comm;
    ModemStatus status;
    EXPECT_EQ(comm.ModemLines().GetModemStatus(status), 0);
    EXPECT_EQ(comm.ModemLines().SetDtr(true), 0);
    // A pseudo-terminal has no modem lines: the link says so rather than
    // reporting lines that are not there.
    Pty pty;
    ASSERT_EQ(comm.Initialize(OvPortDescriptor{pty.TakeSlave()}, 2400, kComReadThreaded), 1);
    EXPECT_EQ(comm.ModemLines().GetModemStatus(status), 0);
    comm.Close();
    EXPECT_EQ(comm.ModemLines().SetRts(true), 0);
}

}  // namespace
