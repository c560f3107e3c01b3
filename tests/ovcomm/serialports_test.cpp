// Guards opening serial ports by number: the [PORTS] table and the ttyS rule,
// the missing, in-use and not-a-terminal refusals with their log lines, and
// the list of present ports.
#include "ovcomm/serialports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ovapi/settingstable.h"
#include "ovcomm/ovcomm.h"
#include "ovcomm/ptyfixture.h"
#include "support/tempdir.h"

namespace {

bool Has(const CUIntArray& ports, UINT port) {
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

class PortTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(pty_.master(), 0);
        plainFile_ = home_.file("notatty");
        WriteText(plainFile_, "x");
        WriteText(home_.file(kSettingsFileName),
                  "[PORTS]\nCOM7=" + pty_.slavePath() + "\ncom8 = " + plainFile_ +
                      "\nCOM9=" + home_.file("gone") + "\nCOM10=ttyUSB0\n");
    }
    ProgramHome home_{"ovcomm"};
    Pty pty_;
    std::string plainFile_;
};

TEST_F(PortTable, MapsPortNumbersToDevices) {
    EXPECT_EQ(SerialPortDevice(7), pty_.slavePath());
    EXPECT_EQ(SerialPortDevice(8), plainFile_);
    EXPECT_EQ(SerialPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortDevice(12), "/dev/ttyS11");
    EXPECT_EQ(SerialPortDevice(0), "");
    EXPECT_EQ(SerialPortDevice(-3), "");
}

TEST_F(PortTable, OpensAMappedPortAndTalksOverIt) {
    COvComm comm;
    ASSERT_EQ(comm.Initialize(7, 2400, kComReadThreaded), 1);
    EXPECT_EQ(comm.GetCurrentPort(), 7);
    EXPECT_EQ(comm.GetCurrentBaud(), 2400);
    EXPECT_EQ(comm.GetDevicePath(), pty_.slavePath());
    EXPECT_EQ(comm.SendData(reinterpret_cast<const BYTE*>("Q1\r"), 0), 1);
    EXPECT_EQ(pty_.Read(3), "Q1\r");
    pty_.Write("(230.0\r");
    BYTE buffer[16] = {};
    DWORD got = 0;
    EXPECT_EQ(
        comm.WaitForStr(buffer, sizeof buffer, &got, reinterpret_cast<const BYTE*>("\r"), 1, 1000),
        1u);
    EXPECT_EQ(got, 7u);
}

TEST_F(PortTable, RefusalsNameTheDeviceAndTheReason) {
    COvComm holder;
    ASSERT_EQ(holder.Initialize(7, 2400, kComReadThreaded), 1);

    struct Case {
        int port;
        ComOpenFailure failure;
        std::string logged;
    } cases[] = {
        {7, kComOpenInUse, pty_.slavePath() + " for COM7: the port is in use"},
        {8, kComOpenNotTerminal, plainFile_ + ": not a character device"},
        {9, kComOpenMissing, home_.file("gone") + " for COM9: No such file"},
        {10, kComOpenMissing, "\"ttyUSB0\" is not an absolute device path"},
        {0, kComOpenMissing, "COM0 has no device"},
    };
    for (const Case& c : cases) {
        COvComm comm;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(comm.Initialize(c.port, 2400, kComReadThreaded), 0) << c.port;
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(comm.GetOpenFailure(), c.failure) << c.port;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_FALSE(comm.IsOpen());
    }

    // The same object refuses a second open and keeps the first.
    EXPECT_EQ(holder.Initialize(7, 9600, kComReadThreaded), 0);
    EXPECT_EQ(holder.GetOpenFailure(), kComOpenAlreadyOpen);
    EXPECT_EQ(holder.GetCurrentBaud(), 2400);

    // Once the holder lets go, the port can be opened again.
    holder.Close();
    COvComm next;
    EXPECT_EQ(next.Initialize(7, 2400, kComReadThreaded), 1);
}

TEST_F(PortTable, EnumerationListsOnlyPresentTerminals) {
    CUIntArray ports = {999};
    EnumerateSerialPorts(ports);
    EXPECT_TRUE(Has(ports, 7));
    EXPECT_FALSE(Has(ports, 8));
    EXPECT_FALSE(Has(ports, 9));
    EXPECT_FALSE(Has(ports, 10));
    EXPECT_FALSE(Has(ports, 999));
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    // An open port is still present.
    COvComm comm;
    ASSERT_EQ(comm.Initialize(7, 2400, kComReadThreaded), 1);
    EnumerateSerialPorts(ports);
    EXPECT_TRUE(Has(ports, 7));
}

}  // namespace
