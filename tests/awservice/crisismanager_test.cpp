// Guards the service's intake on the real message engine: settings groups
// written back on their closing items (defaults first when the file is
// missing), the logon-start entry, the window messages and hooks of the
// command items, and what the service publishes at start-up.
#include "awservice/crisismanager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "awservice/configcheck.h"
#include "awservice/logonstart.h"
#include "awservice/servicemessages.h"
#include "awservice/settingspublisher.h"
#include "contracts/items.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "servicefixture.h"
#include "support/capturedstderr.h"
#include "support/stranger.h"

namespace {

using awtest::WindowMessage;

class IntakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { awtest::EnsureApp(); }

    void SetUp() override {
        m_channel = awtest::TestChannel();
        m_manager = std::make_unique<CCrisisManager>(&m_window);
        m_manager->SetSleeper([this](int ms) { m_slept += ms; });
        m_manager->SetHistoryTimerHook([this] { ++m_historyRestarts; });
        m_manager->SetTrayIconHook([this](int disconnected) { m_trayIcon = disconnected; });
        m_manager->SetAutostartDirectory(m_home.file("autostart"));
        ASSERT_EQ(m_manager->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_TRUE(m_peer.Join(m_channel));
    }

    void Send(const COvfDataGroup& group) { ASSERT_EQ(m_peer.SendMsg(group, 0), 1); }
    std::string Settings() const { return m_home.file(kSettingsFileName); }
    // The value of the key that item carries, as the settings file holds it.
    SettingValue Stored(UINT item) const { return ReadSetting(*FindSetting(item), Settings()); }
    bool WaitForNumber(UINT item, int value) {
        return awtest::EventuallyTrue([&] { return Stored(item).number == value; });
    }

    ProgramHome m_home{"awservice"};
    awtest::CRecordingWindow m_window;
    awtest::CPeer m_peer;
    std::string m_channel;
    std::unique_ptr<CCrisisManager> m_manager;
    std::atomic<int> m_slept{0};
    std::atomic<int> m_historyRestarts{0};
    std::atomic<int> m_trayIcon{-1};
};

// Every closing item writes exactly its table's keys, with the values the
// same group carried, and nothing of another section.
TEST_F(IntakeTest, EveryClosingItemWritesItsKeysFromTheSameGroup) {
    const UINT commands[] = {
        kItemCmdBaseSettings,    kItemCmdNetMsgSettings, kItemCmdPopupSettings,
        kItemCmdSoundSettings,   kItemCmdPagerSettings,  kItemCmdSmsSettings,
        kItemCmdEmailSettings,   kItemCmdVoiceSettings,  kItemCmdPowerSettings,
        kItemCmdCrisisSettings,  kItemCmdSignalSettings, kItemCmdRecordSettings,
        kItemCmdNetworkSettings, kItemIsStarPm};
    int serial = 40;
    for (UINT command : commands) {
        SCOPED_TRACE(command);
        auto rows = WriteBackSettings(command);
        ASSERT_FALSE(rows.empty());
        COvfDataGroup group;
        std::vector<std::pair<const SettingRow*, std::string>> expected;
        for (const SettingRow* row : rows) {
            if (row->item == command) {
                continue;  // 1024 is its own closing item
            }
            std::string value = std::to_string(++serial);
            if (row->type == SettingType::kString) {
                value = "v " + value + " \xC3\xA9";
                group.Add(value.c_str(), row->item);
            } else {
                group.Add(serial, row->item);
            }
            expected.emplace_back(row, value);
        }
        group.Add(1, command);
        Send(group);
        if (command == kItemIsStarPm) {
            ASSERT_TRUE(WaitForNumber(kItemIsStarPm, 1));
            continue;
        }
        // The file as written, not as a reader would check it: these values
        // need not lie in the keys' ranges.
        auto written = [&](const SettingRow* row) {
            return OvProfileValue(row->section, row->key, "", Settings());
        };
        const SettingRow* last = expected.back().first;
        ASSERT_TRUE(
            awtest::EventuallyTrue([&] { return written(last) == expected.back().second; }));
        for (const auto& [row, value] : expected) {
            EXPECT_EQ(written(row), value) << row->section << " " << row->key;
        }
    }
    EXPECT_EQ(m_historyRestarts.load(), 1);
    EXPECT_EQ(m_slept.load(), 1000);
}

// Without a settings file a closing item writes the defaults of every
// section first; 270 and 1024 write only their own keys.
TEST_F(IntakeTest, MissingFileGetsDefaultsBeforeTheWriteBack) {
    COvfDataGroup record;
    record.Add(9, kItemRecordSpace);
    record.Add(1, kItemCmdRecordSettings);
    Send(record);
    ASSERT_TRUE(WaitForNumber(kItemRecordSpace, 9));
    const SettingRow* link = FindSetting(kItemLink);
    EXPECT_FALSE(OvProfileHasKey(link->section, link->key, Settings()));

    std::remove(Settings().c_str());
    COvfDataGroup base;
    base.Add(2, kItemLink);
    base.Add(1, kItemCmdBaseSettings);
    Send(base);
    ASSERT_TRUE(WaitForNumber(kItemLink, 2));
    const SettingRow* closeUpsTime = FindSetting(kItemIsCloseUpsTime);
    EXPECT_TRUE(OvProfileHasKey(closeUpsTime->section, closeUpsTime->key, Settings()));
    EXPECT_EQ(Stored(kItemIsCloseUpsTime).number, atoi(closeUpsTime->defaultText));
    // Sections other than the command's keep their defaults.
    EXPECT_EQ(Stored(kItemRecordSpace).number, atoi(FindSetting(kItemRecordSpace)->defaultText));
}

// A member of the access group may write the settings' directory: one who
// puts a link to a file of root's alone under the settings file's name does
// not have the service (root) rewrite that file at the next write-back; the
// write is refused, and said at error level.
TEST_F(IntakeTest, AWriteBackDoesNotFollowAMembersLink) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    constexpr gid_t kGroup = 4245;
    ASSERT_EQ(WriteDefaultSettings(Settings()), 1);
    ASSERT_EQ(chown(m_home.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(m_home.path().c_str(), 02770), 0);
    TempDir rootOnly{"rootonly"};
    const std::string secret = rootOnly.file("shadow");
    WriteText(secret, "root:$6$hash:19000::::::\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string settings = Settings();
    Stranger member(
        [&]() -> std::string {
            if (unlink(settings.c_str()) != 0 || symlink(secret.c_str(), settings.c_str()) != 0) {
                return "cannot plant the link";
            }
            return "";
        },
        {kGroup});
    ASSERT_EQ(member.said(), "");

    CapturedStderr err;
    COvfDataGroup record;
    record.Add(9, kItemRecordSpace);
    record.Add(1, kItemCmdRecordSettings);
    Send(record);
    ASSERT_TRUE(awtest::EventuallyTrue([&] {
        return err.Text().find("settings file " + settings) != std::string::npos;
    })) << err.Text();
    EXPECT_NE(err.Text().find("is a symbolic link of uid 65534, which is not followed"),
              std::string::npos)
        << err.Text();
    EXPECT_EQ(ReadText(secret), "root:$6$hash:19000::::::\n");
    struct stat st {};
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the member's link is left for the admin to see";
    // Nor does the service read root's file through it.
    EXPECT_EQ(Stored(kItemRecordSpace).number, 0);
}

// 269 pauses 1000 ms after its write and then tells the UPS module.
TEST_F(IntakeTest, SignalSettingsAreFollowedByThePolarityItem) {
    COvfDataGroup group;
    group.Add(1, kItemVolPolarity);
    group.Add(1, kItemCmdSignalSettings);
    Send(group);
    int position = m_peer.WaitForItem(kItemPolarityChanged);
    ASSERT_GE(position, 0);
    EXPECT_EQ(m_peer.Groups()[position][kItemPolarityChanged].Get_int(), 1);
    EXPECT_EQ(m_slept.load(), 1000);
    EXPECT_EQ(Stored(kItemVolPolarity).number, 1);
}

// 273 writes the server's and the remote link's keys, then asks the UPS
// module (which reads them from the file) to open its link again: by then
// the file holds them.
TEST_F(IntakeTest, NetworkSettingsAreWrittenBeforeTheModuleReopens) {
    COvfDataGroup group;
    group.Add("127.0.0.1 ::1", kItemNetListen);
    group.Add("/etc/ampwarden/server.pem", kItemNetCertFile);
    group.Add(1, kItemCmdNetworkSettings);
    Send(group);
    const int position = m_peer.WaitForItem(kItemCmdBaseSettings);
    ASSERT_GE(position, 0);
    EXPECT_EQ(m_peer.Groups()[position].GetSize(), 1) << "257 alone: nothing else is applied";
    EXPECT_EQ(Stored(kItemNetListen).text, "127.0.0.1 ::1");
    EXPECT_EQ(Stored(kItemNetCertFile).text, "/etc/ampwarden/server.pem");
}

// 256 becomes the schedule reload, 2048 the window's quit command, 568 the
// tray icon; items of other members' business are ignored.
TEST_F(IntakeTest, CommandItemsReachTheWindowAndHooks) {
    m_window.SetHandler(kMsgCommand, [](WPARAM, LPARAM) { return 7; });
    COvfDataGroup group;
    group.Add(0, kItemCmdReloadSchedules);
    group.Add(1, kItemDisconnected);
    group.Add(1, kItemSoundReload);
    group.Add(0, kItemCmdAbout);
    group.Add(1, kItemCmdQuit);
    Send(group);
    ASSERT_TRUE(awtest::PumpUntil([&] { return m_window.messages.size() >= 2; }));
    EXPECT_EQ(m_window.messages[0], (WindowMessage{kMsgScheduleReload, 0, 0}));
    EXPECT_EQ(m_window.messages[1], (WindowMessage{kMsgCommand, kCmdQuit, 0}));
    EXPECT_EQ(m_trayIcon.load(), 1);
    awtest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(m_window.messages.size(), 2u);
}

// A quit that waits for the window while the window's thread is deleting
// the manager (the service quitting from its own menu at the same moment)
// is handled, not deadlocked.
TEST_F(IntakeTest, QuitInFlightDoesNotBlockTheManagersDeletion) {
    int quits = 0;
    m_window.SetHandler(kMsgCommand, [&](WPARAM command, LPARAM) {
        quits += command == kCmdQuit;
        return 0;
    });
    COvfDataGroup quit;
    quit.Add(1, kItemCmdQuit);
    Send(quit);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the send now waits
    m_manager.reset();
    EXPECT_EQ(quits, 1);
}

// The About box is a matter for systems before version 6 only.
TEST_F(IntakeTest, AboutItemShowsTheBoxOnOlderSystemsOnly) {
    std::atomic<int> shown{0};
    m_manager->SetAboutHook([&] { ++shown; });
    COvfDataGroup about;
    about.Add(0, kItemCmdAbout);
    about.Add(1, kItemDisconnected);
    Send(about);
    ASSERT_TRUE(awtest::EventuallyTrue([&] { return m_trayIcon.load() == 1; }));
    EXPECT_EQ(shown.load(), 0);
    m_manager->SetPlatform(PlatformInfo{2, 5});
    about.RemoveAll();
    about.Add(0, kItemCmdAbout);
    Send(about);
    EXPECT_TRUE(awtest::EventuallyTrue([&] { return shown.load() == 1; }));
}

// Item 1024 keeps one autostart entry: enabled it starts the console of the
// program directory, disabled it stays with Hidden=true.
TEST_F(IntakeTest, LogonStartEntryFollowsItem1024) {
    std::string entry = m_home.file("autostart/") + kAutostartFileName;
    COvfDataGroup on;
    on.Add(1, kItemIsStarPm);
    Send(on);
    ASSERT_TRUE(awtest::EventuallyTrue([&] { return access(entry.c_str(), F_OK) == 0; }));
    std::string text = ReadText(entry);
    EXPECT_NE(text.find("Exec=\"" + m_home.path() + "Ampwarden\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Hidden=false\n"), std::string::npos);
    EXPECT_EQ(Stored(kItemIsStarPm).number, 1);

    COvfDataGroup off;
    off.Add(0, kItemIsStarPm);
    Send(off);
    ASSERT_TRUE(awtest::EventuallyTrue(
        [&] { return ReadText(entry).find("Hidden=true\n") != std::string::npos; }));
    EXPECT_NE(ReadText(entry).find("Exec=\"" + m_home.path() + "Ampwarden\""), std::string::npos);
    EXPECT_TRUE(WaitForNumber(kItemIsStarPm, 0));
}

TEST(LogonStart, DirectoryCanBeRedirectedAndExecValueIsQuoted) {
    setenv("AMPWARDEN_AUTOSTART_DIR", "/tmp/aw-autostart-probe", 1);
    EXPECT_EQ(AutostartDirectory(), "/tmp/aw-autostart-probe");
    unsetenv("AMPWARDEN_AUTOSTART_DIR");
    if (geteuid() == 0) {
        EXPECT_EQ(AutostartDirectory(), "/etc/xdg/autostart");
    }
    EXPECT_EQ(DesktopExecValue("/opt/aw/Ampwarden"), "\"/opt/aw/Ampwarden\"");
    EXPECT_EQ(DesktopExecValue("/a b/$x\"`%\\c"), "\"/a b/\\\\$x\\\\\"\\\\`%%\\\\\\\\c\"");
}

// At start-up every setting goes out in one group, the recording switches as
// stored, strings whole, a key the file lacks at its default; then the
// indications all at 0.
TEST_F(IntakeTest, StartUpPublishesTheFileWithTheStoredRecordingSwitches) {
    const SettingRow* isRecord = FindSetting(kItemIsRecord);
    const SettingRow* closeType = FindSetting(kItemCloseType);
    const SettingRow* doProgram = FindSetting(kItemDoProgram);
    std::string longLine(70, 'x');
    ASSERT_EQ(OvWriteProfileString(isRecord->section, isRecord->key, "1", Settings().c_str()), 1);
    ASSERT_EQ(OvWriteProfileString(closeType->section, closeType->key, "1", Settings().c_str()), 1);
    ASSERT_EQ(OvWriteProfileString(doProgram->section, doProgram->key, longLine.c_str(),
                                   Settings().c_str()),
              1);

    ASSERT_EQ(PublishSettings(*m_manager, Settings()), 1);
    EXPECT_EQ(m_manager->GetCloseType(), 1);
    int position = m_peer.WaitForItem(kItemRecordEvents);
    ASSERT_GE(position, 0);
    COvfDataGroup published = m_peer.Groups()[position];
    EXPECT_EQ(published[kItemRecordEvents].Get_int(), 1);  // absent: its default
    EXPECT_EQ(published[kItemIsRecord].Get_int(), 1);
    EXPECT_EQ(std::string(published[kItemDoProgram].Get_string()), longLine);
    // Absent from a file that could not be completed: its default, not 0.
    EXPECT_EQ(published[kItemIsAcFailDelayTime].Get_int(),
              atoi(FindSetting(kItemIsAcFailDelayTime)->defaultText));
    EXPECT_EQ(published[kItemCloseType].GetKind(), COvfData::kUint);
    EXPECT_EQ(published[kItemIp].GetKind(), COvfData::kString);
    size_t withItem = 0;
    for (const SettingRow& row : SettingsTable()) {
        withItem += row.item != 0;
    }
    EXPECT_EQ(static_cast<size_t>(published.GetSize()), withItem);

    ASSERT_EQ(PublishNormalStatus(*m_manager), 1);
    position = m_peer.WaitForItem(kItemMainsFailed);
    ASSERT_GE(position, 0);
    COvfDataGroup status = m_peer.Groups()[position];
    ASSERT_EQ(status.GetSize(), 8);
    for (UINT id = kItemMainsFailed; id <= kItemBeeperOn; ++id) {
        EXPECT_EQ(status.GetIndex(id), static_cast<int>(id - kItemMainsFailed));
        EXPECT_EQ(status[id].Get_int(), 0);
    }
}

// A file that switched the low-battery shutdown off keeps it off, and the
// start says so at warning level (standard error, the journal); a file
// without the key gets the default: on, with no delay.
TEST_F(IntakeTest, StartUpSaysWhileTheLowBatteryShutdownIsOff) {
    // The service's level: warnings reach standard error.
    WriteText(m_home.file("awservice_crisismanager_test_OvDebug.ini"),
              "[AwService.exe]\nLEVEL=300\n");
    const SettingRow* lowVolt = FindSetting(kItemIsLowVolt);
    for (const char* value : std::initializer_list<const char*>{"0", nullptr}) {
        SCOPED_TRACE(value == nullptr ? "missing" : value);
        ASSERT_EQ(OvWriteProfileString(lowVolt->section, lowVolt->key, value, Settings().c_str()),
                  1);
        const std::size_t mark = m_peer.Groups().size();
        CapturedStderr err;
        ASSERT_EQ(PublishSettings(*m_manager, Settings()), 1);
        const std::string said = err.Text();
        EXPECT_EQ(said.find(LowBatteryShutdownOffText()) != std::string::npos, value != nullptr)
            << said;
        ASSERT_TRUE(awtest::EventuallyTrue([&] { return m_peer.Groups().size() > mark; }));
        const COvfDataGroup published = m_peer.Groups()[mark];
        EXPECT_EQ(published[kItemIsLowVolt].Get_int(), value == nullptr ? 1 : 0);
        EXPECT_EQ(published[kItemIsLowVoltTime].Get_int(), 0);
    }
}

// The indications that members which stayed over a restart still hold are
// the UPS's last reading: "normal" goes out only for those missing, and
// nothing when none is.
TEST_F(IntakeTest, NormalStatusLeavesTheIndicationsTheChannelHolds) {
    COvfDataGroup held;
    held.Add(1, kItemMainsFailed);
    held.Add(1, kItemUpsType);
    Send(held);
    ASSERT_TRUE(awtest::EventuallyTrue([&] {
        COvfDataGroup stored;
        m_manager->GetData(stored);
        return stored.GetIndex(kItemUpsType) >= 0;
    }));
    ASSERT_EQ(PublishNormalStatus(*m_manager), 1);
    int position = m_peer.WaitForItem(kItemBatteryLow);
    ASSERT_GE(position, 0);
    COvfDataGroup status = m_peer.Groups()[position];
    EXPECT_EQ(status.GetSize(), 6);
    EXPECT_LT(status.GetIndex(kItemMainsFailed), 0);
    EXPECT_LT(status.GetIndex(kItemUpsType), 0);
    COvfDataGroup stored;
    m_manager->GetData(stored);
    EXPECT_EQ(stored[kItemMainsFailed].Get_int(), 1);

    // All held now: nothing to send. A marker from the same member comes
    // after anything it sent before.
    ASSERT_EQ(PublishNormalStatus(*m_manager), 1);
    COvfDataGroup marker;
    marker.Add(1, kItemHelpChosen);
    ASSERT_EQ(m_manager->SendMsg(marker, 0), 1);
    ASSERT_GE(m_peer.WaitForItem(kItemHelpChosen), 0);
    size_t statusGroups = 0;
    for (const COvfDataGroup& group : m_peer.Groups()) {
        statusGroups += group.GetIndex(kItemBatteryLow) >= 0 ? 1 : 0;
    }
    EXPECT_EQ(statusGroups, 1u);
}

// What a dialog writes back is what the next start publishes: the overload
// sound and voice files above all, whose keys break the naming pattern.
TEST_F(IntakeTest, WrittenBackValuesArePublishedAfterARestart) {
    COvfDataGroup sound;
    sound.Add("ovl.wav", kItemSoundOverload);
    sound.Add("novl.wav", kItemSoundOverloadC);
    sound.Add(1, kItemCmdSoundSettings);
    Send(sound);
    COvfDataGroup voice;
    voice.Add("tovl.wav", kItemTelOverload);
    voice.Add("tnovl.wav", kItemTelOverloadC);
    voice.Add(1, kItemCmdVoiceSettings);
    Send(voice);
    ASSERT_TRUE(
        awtest::EventuallyTrue([&] { return Stored(kItemTelOverloadC).text == "tnovl.wav"; }));

    // A restart: a new service member on a fresh channel publishes the file.
    m_manager.reset();
    std::string channel = m_channel + ".restart";
    CCrisisManager restarted(&m_window);
    ASSERT_EQ(restarted.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    awtest::CPeer listener;
    ASSERT_TRUE(listener.Join(channel));
    ASSERT_EQ(PublishSettings(restarted, Settings()), 1);
    int position = listener.WaitForItem(kItemSoundOverload);
    ASSERT_GE(position, 0);
    COvfDataGroup published = listener.Groups()[position];
    EXPECT_STREQ(published[kItemSoundOverload].Get_string(), "ovl.wav");
    EXPECT_STREQ(published[kItemSoundOverloadC].Get_string(), "novl.wav");
    EXPECT_STREQ(published[kItemTelOverload].Get_string(), "tovl.wav");
    EXPECT_STREQ(published[kItemTelOverloadC].Get_string(), "tnovl.wav");
}

}  // namespace
