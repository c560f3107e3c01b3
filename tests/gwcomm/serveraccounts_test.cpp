// Guards the server's accounts and what it serves beside the readings: each
// account may do what its role and rights say and nothing more (a secondary
// cannot claim PRIMARY, a reader cannot LOGIN, a monitor cannot SET or run
// a command it was not given), the shared access code keeps working as one
// account, the accounts file is refused when another user could read or
// change it or when it holds a clear-text password, and the device's
// variables, the writable settings (LIST RW, RANGE, SET), the descriptions,
// LIST CLIENT and NUMLOGINS answer as NUT's server does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "gwcomm/nutaccount.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"

using gwnet::RawClient;

namespace {

// A crypt(3) hash as users make one, with the tool the accounts file names.
std::string Hash(const std::string& password, const std::string& dir) {
    std::string out =
        gwnet::RunOutput({"/usr/bin/openssl", "passwd", "-6", password}, dir + "/hash.log");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

class ServerAccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gwnet::Executable("/usr/bin/openssl")) {
            GTEST_SKIP() << "openssl is not installed";
        }
        dir = gwnet::TempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        server.Stop();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Accounts of every kind, read from a file as the module reads it.
    void StartWithAccounts(const std::string& sharedCode = "") {
        const std::string file = dir + "/ampwarden.users";
        gwnet::WriteFile(file, "# the accounts\n[admin]\n  password = " + Hash("adminpw", dir) +
                                   "\n  admin\n  upsmon primary\n"
                                   "[mon2]\n  password = \"" +
                                   Hash("monpw", dir) +
                                   "\"\n  upsmon secondary\n"
                                   "[viewer]\n  password = " +
                                   Hash("viewpw", dir) +
                                   "\n"
                                   "[ops]\n  password = " +
                                   Hash("opspw", dir) +
                                   "  # the operators\n  instcmds = test.battery.start.quick\n"
                                   "  instcmds = beeper.toggle\n  actions = SET FSD\n");
        UpsServerSettings s;
        std::string error;
        ASSERT_TRUE(ReadNutAccounts(file, s.accounts, error)) << error;
        ASSERT_EQ(s.accounts.size(), 4u);
        s.listenAddress = "127.0.0.1";
        s.port = 0;
        s.password = sharedCode;
        s.failDelayMs = 0;
        UpsStatus st;
        st.connected = true;
        st.outputLoad = 20;
        server.Update(st);
        NutDevice d;
        d.info.maker = "Maker";
        d.info.model = "Model 1500";
        d.info.serial = "SN0042";
        d.info.version = "2.1";
        d.info.ratedVoltage = 230;
        d.info.ratedFrequency = 50;
        d.info.ratedBatteryVoltage = 24;
        d.info.ratedApparentPower = 1500;
        d.info.ratedRealPower = 900;
        d.driver = "Megatec serial";
        d.delayShutdown = 60;
        d.delayStart = 0;
        d.chargeLow = 20;
        server.SetDevice(d);
        server.SetCommandHandler([this](const UpsCommand& c) {
            commands.push_back(static_cast<int>(c.kind));
            return 1;
        });
        server.SetVariableHandler([this](const std::string& name, int value) {
            std::lock_guard<std::mutex> g(lock);
            sets.push_back(name + "=" + std::to_string(value));
            return 1;
        });
        ASSERT_EQ(server.Start(s), 1);
    }
    CUpsServer server;
    std::string dir;
    std::mutex lock;
    std::vector<std::string> sets;
    std::vector<int> commands;
};

TEST_F(ServerAccountsTest, EachAccountMayDoWhatItsRoleAndRightsSay) {
    StartWithAccounts();
    struct Step {
        const char* request;
        const char* reply;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"admin",
         {{"USERNAME admin", "OK"},
          {"PASSWORD adminpw", "OK"},
          {"LOGIN ups", "OK"},
          {"PRIMARY ups", "OK PRIMARY-GRANTED"},
          {"SET VAR ups ups.delay.shutdown 90", "OK"},
          {"INSTCMD ups test.battery.stop", "OK"},
          {"FSD ups", "ERR ACCESS-DENIED"}}},
        {"a secondary monitors but is no primary and sets nothing",
         {{"USERNAME mon2", "OK"},
          {"PASSWORD monpw", "OK"},
          {"LOGIN ups", "OK"},
          {"PRIMARY ups", "ERR ACCESS-DENIED"},
          {"SET VAR ups ups.delay.shutdown 90", "ERR ACCESS-DENIED"},
          {"INSTCMD ups beeper.toggle", "ERR ACCESS-DENIED"}}},
        {"a reader reads but does not log in",
         {{"USERNAME viewer", "OK"},
          {"PASSWORD viewpw", "OK"},
          {"GET VAR ups ups.load", "VAR ups ups.load \"20\""},
          {"LOGIN ups", "ERR ACCESS-DENIED"}}},
        {"an operator runs its commands and sets, never FSD",
         {{"USERNAME ops", "OK"},
          {"PASSWORD opspw", "OK"},
          {"INSTCMD ups beeper.toggle", "OK"},
          {"INSTCMD ups test.battery.start.deep", "ERR ACCESS-DENIED"},
          {"SET VAR ups battery.charge.low 30", "OK"},
          {"SET VAR ups battery.charge.low 0", "ERR INVALID-VALUE"},
          {"SET VAR ups battery.charge.low 25.5", "ERR INVALID-VALUE"},
          {"SET VAR ups battery.charge.low many", "ERR INVALID-VALUE"},
          {"SET VAR ups ups.load 5", "ERR READONLY"},
          {"SET VAR ups no.such 5", "ERR VAR-NOT-SUPPORTED"}}},
        {"one account's password is not another's",
         {{"USERNAME viewer", "OK"},
          {"PASSWORD adminpw", "ERR INVALID-PASSWORD"},
          {"GET VAR ups ups.load", "ERR ACCESS-DENIED"}}},
        {"an unknown name has no password",
         {{"USERNAME nobody", "OK"}, {"PASSWORD adminpw", "ERR INVALID-PASSWORD"}}},
        {"without a shared code a password needs its name first",
         {{"PASSWORD adminpw", "ERR USERNAME-REQUIRED"}, {"LOGIN ups", "ERR USERNAME-REQUIRED"}}},
    };
    for (const Case& k : cases) {
        RawClient c(server.Port());
        for (const Step& step : k.steps) {
            EXPECT_EQ(c.Ask(step.request), step.reply) << k.name << ": " << step.request;
        }
    }
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(sets, (std::vector<std::string>{"ups.delay.shutdown=90", "battery.charge.low=30"}));
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(ServerAccountsTest, TheSharedCodeStaysOneAccountBesideTheFile) {
    StartWithAccounts("code1234");
    RawClient c(server.Port());
    EXPECT_EQ(c.Ask("USERNAME whoever"), "OK");
    EXPECT_EQ(c.Ask("PASSWORD code1234"), "OK");
    EXPECT_EQ(c.Ask("LOGIN ups"), "OK");
    EXPECT_EQ(c.Ask("PRIMARY ups"), "OK PRIMARY-GRANTED");
    // It runs no command unless the setting allows it, and sets nothing.
    EXPECT_EQ(c.Ask("INSTCMD ups beeper.toggle"), "ERR ACCESS-DENIED");
    EXPECT_EQ(c.Ask("SET VAR ups ups.delay.shutdown 90"), "ERR ACCESS-DENIED");
    // A named account's name with the shared code is that account's, and
    // refused.
    RawClient d(server.Port());
    EXPECT_EQ(d.Ask("USERNAME admin"), "OK");
    EXPECT_EQ(d.Ask("PASSWORD code1234"), "ERR INVALID-PASSWORD");
}

TEST_F(ServerAccountsTest, ServesTheDeviceAndItsWritableSettingsAsNutsServerDoes) {
    StartWithAccounts();
    RawClient c(server.Port());
    ASSERT_EQ(c.Ask("USERNAME mon2"), "OK");
    ASSERT_EQ(c.Ask("PASSWORD monpw"), "OK");
    const std::vector<std::string> vars = c.List("LIST VAR ups");
    for (const char* line :
         {"VAR ups device.mfr \"Maker\"", "VAR ups device.model \"Model 1500\"",
          "VAR ups device.serial \"SN0042\"", "VAR ups ups.mfr \"Maker\"",
          "VAR ups ups.model \"Model 1500\"", "VAR ups ups.firmware \"2.1\"",
          "VAR ups input.voltage.nominal \"230\"", "VAR ups input.frequency.nominal \"50\"",
          "VAR ups battery.voltage.nominal \"24\"", "VAR ups ups.power.nominal \"1500\"",
          "VAR ups ups.realpower.nominal \"900\"", "VAR ups ups.delay.shutdown \"60\"",
          "VAR ups ups.delay.start \"0\"", "VAR ups battery.charge.low \"20\"",
          "VAR ups driver.name \"Megatec serial\""}) {
        EXPECT_NE(std::find(vars.begin(), vars.end(), line), vars.end()) << line;
    }
    EXPECT_TRUE(std::is_sorted(vars.begin() + 1, vars.end() - 1));
    EXPECT_EQ(c.List("LIST RW ups"),
              (std::vector<std::string>{"BEGIN LIST RW ups", "RW ups battery.charge.low \"20\"",
                                        "RW ups ups.delay.shutdown \"60\"", "END LIST RW ups"}));
    EXPECT_EQ(c.List("LIST RANGE ups ups.delay.shutdown"),
              (std::vector<std::string>{"BEGIN LIST RANGE ups ups.delay.shutdown",
                                        "RANGE ups ups.delay.shutdown \"1\" \"3600\"",
                                        "END LIST RANGE ups ups.delay.shutdown"}));
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {"GET TYPE ups ups.delay.shutdown", "TYPE ups ups.delay.shutdown RW RANGE NUMBER"},
        {"GET TYPE ups device.model", "TYPE ups device.model STRING:64"},
        {"GET DESC ups battery.charge.low",
         "DESC ups battery.charge.low \"Charge below which the battery counts as low (percent)\""},
        {"GET DESC ups no.such", "DESC ups no.such \"Description unavailable\""},
        {"GET CMDDESC ups test.battery.start.quick",
         "CMDDESC ups test.battery.start.quick \"Run a short battery test\""},
        {"GET CMDDESC ups load.off", "ERR CMD-NOT-SUPPORTED"},
        {"GET NUMLOGINS ups", "NUMLOGINS ups 0"},
        {"LOGIN ups", "OK"},
        {"GET NUMLOGINS ups", "NUMLOGINS ups 1"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.Ask(k.request), k.reply) << k.request;
    }
    // As NUT's server, anyone who may read sees who monitors the UPS.
    RawClient viewer(server.Port());
    ASSERT_EQ(viewer.Ask("USERNAME viewer"), "OK");
    ASSERT_EQ(viewer.Ask("PASSWORD viewpw"), "OK");
    EXPECT_EQ(viewer.List("LIST CLIENT ups"),
              (std::vector<std::string>{"BEGIN LIST CLIENT ups", "CLIENT ups 127.0.0.1",
                                        "END LIST CLIENT ups"}));
    // During a turn-off the timer counts down, rounded up to whole seconds.
    NutDevice d;
    d.turnOffDueMs = MonotonicMs() + 29500;
    server.SetDevice(d);
    EXPECT_EQ(viewer.Ask("GET VAR ups ups.timer.shutdown"), "VAR ups ups.timer.shutdown \"30\"");
}

TEST_F(ServerAccountsTest, RefusesAnAccountsFileOthersCouldReadOrThatHoldsAClearPassword) {
    const std::string file = dir + "/ampwarden.users";
    const std::string hash = Hash("pw", dir);
    struct Case {
        const char* name;
        std::string text;
        int mode;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        {"good", "[a]\n password = " + hash + "\n upsmon secondary\n", 0600, nullptr},
        {"readable by others", "[a]\n password = " + hash + "\n", 0644, "others may read"},
        {"clear password", "[a]\n password = secret\n", 0600, "not a crypt(3) hash"},
        {"no password", "[a]\n upsmon primary\n", 0600, "has no password"},
        {"unknown role", "[a]\n password = " + hash + "\n upsmon boss\n", 0600,
         "primary or secondary"},
        {"setting outside a user", "password = " + hash + "\n", 0600, "before the first"},
        {"named twice", "[a]\n password = " + hash + "\n[a]\n password = " + hash + "\n", 0600,
         "named twice"},
        {"bad name", "[a b]\n password = " + hash + "\n", 0600, "no user name"},
    };
    for (const Case& k : cases) {
        gwnet::WriteFile(file, k.text, k.mode);
        std::vector<NutAccount> accounts;
        std::string error;
        const bool ok = ReadNutAccounts(file, accounts, error);
        EXPECT_EQ(ok, k.error == nullptr) << k.name << ": " << error;
        if (k.error != nullptr) {
            EXPECT_NE(error.find(k.error), std::string::npos) << k.name << ": " << error;
            EXPECT_TRUE(accounts.empty()) << k.name;
        }
    }
    // Owned by another user: a file someone else may rewrite at will.
    gwnet::WriteFile(file, "[a]\n password = " + hash + "\n", 0600);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        std::vector<NutAccount> accounts;
        std::string error;
        EXPECT_FALSE(ReadNutAccounts(file, accounts, error));
        EXPECT_NE(error.find("owned by another user"), std::string::npos) << error;
    }
    // A missing file is no accounts.
    std::vector<NutAccount> none;
    std::string error;
    EXPECT_TRUE(ReadNutAccounts(dir + "/missing", none, error));
    EXPECT_TRUE(none.empty());
}

}  // namespace
