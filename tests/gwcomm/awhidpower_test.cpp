// Guards the udev helper, the real program: a UPS's descriptor is a power
// device (status 0), a keyboard's, a broken one and a missing one are not
// (1), and a word naming no hidraw node is refused (2) before anything is
// read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "hidpowerreplay.h"
#include "netfixture.h"
#include "upssimfixture.h"

namespace {

class AwHidPower : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = gwnet::TempDir();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string File(const std::string& name, const std::string& hex) {
        const std::vector<BYTE> bytes = hidcaptures::Bytes(hex);
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv{upssim::ProgramDir() + "awhidpower"};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = -1;
        const std::string text = gwnet::RunOutput(argv, dir_ + "/out.log", &status);
        if (out != nullptr) {
            *out = text;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
};

TEST_F(AwHidPower, SaysWhichDescriptorIsAPowerDevice) {
    struct Case {
        const char* name;
        std::string hex;
        int status;
    };
    const Case cases[] = {
        {"cp1500", hidcaptures::CyberPowerCp1500().descriptor, 0},
        {"rs1000g", hidcaptures::ApcBackUpsRs1000g().descriptor, 0},
        {"5131", hidcaptures::Usb5131().descriptor, 0},
        {"keyboard", hidcaptures::kKeyboardDescriptor, 1},
        {"broken", "05840904a101", 1},  // the UPS collection never closed
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Run({"--descriptor", File(c.name, c.hex)}, &out), c.status) << c.name << out;
    }
    std::string out;
    EXPECT_EQ(Run({"--descriptor", dir_ + "/none"}, &out), 1);
    EXPECT_NE(out.find("cannot be read"), std::string::npos) << out;
}

TEST_F(AwHidPower, AWordNamingNoHidrawNodeIsRefused) {
    for (const char* word : {"../hidraw1", "hidraw", "hidraw1/..", "/dev/sda", "hidraw1x"}) {
        std::string out;
        EXPECT_EQ(Run({word}, &out), 2) << word;
        EXPECT_NE(out.find("usage: awhidpower"), std::string::npos) << out;
    }
    EXPECT_EQ(Run({}), 2) << "a node or a file is needed";
    EXPECT_EQ(Run({"hidraw1", "--descriptor", dir_ + "/x"}), 2) << "not both";
    std::string out;
    EXPECT_EQ(Run({"--help"}, &out), 0);
    EXPECT_EQ(out.rfind("usage: awhidpower", 0), 0u) << out;
    // A node that does not exist here: nothing to read, not a power device.
    EXPECT_EQ(Run({"/dev/hidraw987"}), 1);
}

}  // namespace
