// Guards what a user changes on the sound and telephone pages of the Warn
// parameter setting dialog reaching the warning engine that warns with it:
// the real dialog (offscreen) and the real engine on one channel and one
// database. OK rewrites the channel's warning rows and sends item 258; the
// engine reads its definitions again, and at the next mains failure plays
// the new sound (on an ALSA device that writes to a file) and asks the voice
// announcer to phone the receiver with the new voice file. An engine that
// kept the rows it had would warn with the files the user replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "contracts/channels.h"
#include "contracts/items.h"
#include "dialogtestenv.h"
#include "groupfixture.h"
#include "gwconfig/eventfileview.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/soundresourcedlg.h"
#include "gwconfig/warnchannels.h"
#include "gwconfig/warndeftable.h"
#include "gwconfig/warnsettingdlg.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/msgengine.h"
#include "gwwarn/warnrequest.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/runmarker.h"
#include "ovdb/ovdb.h"
#include "widgetfixture.h"

namespace {

using gwtest::CMessages;
using gwtest::OnNextModal;
using gwtest::PumpUntil;
using gwtest::Snapshot;

// Sounds and the voice modem on, nothing else; a contact-signal UPS on COM1.
const char* const kSettings = "1025=3 1026=1 1089=1 1376=1 1094=1 1408=0";

// A member of the channel that keeps what it receives.
class CVoicePeer : public gwtest::CChannelPeer {
public:
    bool JoinVoice() {
        return InitEngine(kVoiceChannelName, CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }
};

class WarnEngine : public ::testing::Test {
protected:
    void SetUp() override {
        TempDir& home = DialogTestEnvironment::Home();
        std::filesystem::create_directories(home.file("sound"));
        std::filesystem::create_directories(home.file("voice"));
        WriteText(home.file("sound/siren.wav"), gwtest::Wave());
        WriteText(home.file("voice/callout.wav"), gwtest::Wave());
        ASSERT_EQ(m_db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                home.file("gridwarden.mdb"))
                                   .c_str()),
                  1);
        // The announcer is played by the test: it holds the marker, so the
        // engine starts no program of its own.
        ASSERT_EQ(m_announcer.Create(kVoiceAnnouncerMarker), 1);
        ASSERT_TRUE(m_voice.JoinVoice());
    }
    void TearDown() override {
        m_warn.reset();
        std::remove(DialogTestEnvironment::Home().file("Ampwarden.log").c_str());
    }

    void StartEngine() {
        ASSERT_TRUE(CGwConfigLibrary::Send(gwtest::Group(kSettings)));
        GwWarnOptions options;
        options.connectPauseMs = 0;
        options.loadPauseMs = 0;
        m_warn = std::make_unique<CGwWarn>(options);
        ASSERT_EQ(m_warn->Initialize(), 1);
    }
    // Sends a status item and waits until the engine has taken it.
    void SendStatus(UINT id, int value) {
        const std::uint64_t before = m_warn->Engine()->HandledGroups();
        COvfDataGroup group;
        group.Add(value, id);
        ASSERT_TRUE(CGwConfigLibrary::Send(group));
        ASSERT_TRUE(PumpUntil([&] { return m_warn->Engine()->HandledGroups() > before; }));
    }

    std::unique_ptr<CWarnSettingDlg> Open() {
        TempDir& home = DialogTestEnvironment::Home();
        CWarnSettingDlg::Parts parts;
        WarnSettingFacts facts;
        facts.serialPorts = {1, 2, 3};
        facts.settingsFile = home.file("ampwarden.ini");
        parts.model = std::make_unique<CWarnSettingModel>(facts);
        parts.snapshot = Snapshot(kSettings);
        parts.modems = [] { return std::vector<VoiceModem>{{"Voice One", 5}}; };
        parts.soundFolder = home.file("sound/");
        parts.voiceFolder = home.file("voice/");
        parts.database = &m_db;
        auto dialog = std::make_unique<CWarnSettingDlg>(std::move(parts));
        dialog->show();
        return dialog;
    }
    // Gives the AC Fail row of a page's list the file name, as a person
    // does it in the Sound Resource dialog.
    void ChangeMainsFailFile(CWarnSettingDlg& d, WarnTab tab, const QString& file) {
        d.Tabs()->setCurrentWidget(d.Page(tab));
        auto* files = d.Page(tab)->findChild<CEventFileView*>();
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->List()->topLevelItem(2)->text(0), "AC Fail");
        files->List()->setCurrentItem(files->List()->topLevelItem(2));
        OnNextModal<CSoundResourceDlg>([file](CSoundResourceDlg* r) {
            r->FileEdit()->selectAll();
            QTest::keyClick(r->FileEdit(), Qt::Key_Delete);
            QTest::keyClicks(r->FileEdit(), file);
            r->accept();
            if (r->isVisible()) {
                r->reject();  // refused: the message says why
            }
        });
        QTest::mouseClick(files->findChild<QPushButton*>("modify"), Qt::LeftButton);
        ASSERT_EQ(files->List()->topLevelItem(2)->text(1), file) << m_messages.Last();
    }

    COvDB m_db;
    CRunMarker m_announcer;
    CVoicePeer m_voice;
    CMessages m_messages;
    std::unique_ptr<CGwWarn> m_warn;
};

TEST_F(WarnEngine, TheNextMainsFailureIsWarnedWithTheFilesSavedInTheDialog) {
    // A receiver who is phoned, with the voice files the settings had.
    CWarnDefTable table(m_db);
    ASSERT_TRUE(table.Insert(
        NewReceiverRows(kChannelVoice, "Anna", "+4930123", 1, 0, Snapshot(kSettings), {})));
    StartEngine();

    auto d = Open();
    ChangeMainsFailFile(*d, WarnTab::kSound, "siren.wav");
    ChangeMainsFailFile(*d, WarnTab::kTelephone, "callout.wav");
    QPushButton* ok = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>()) {
        ok = b->text().remove('&') == "OK" ? b : ok;
    }
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(d->result(), QDialog::Accepted) << m_messages.Last();

    // The mains were normal, then fail: after the dialog's groups, which
    // the engine takes in the order they were sent.
    SendStatus(kItemMainsFailed, 0);
    SendStatus(kItemMainsFailed, 1);

    const std::string home = DialogTestEnvironment::Home().path();
    ASSERT_TRUE(PumpUntil([&] { return m_voice.Got(kVoiceItemRequest); }, 20000));
    std::optional<CWarnRequest> call;
    for (const COvfDataGroup& g : m_voice.Groups()) {
        if (int i = g.GetIndex(kVoiceItemRequest); i >= 0) {
            call = CWarnRequest::VoiceFromBytes(g.GetAt(i).Get_Buffer(),
                                                g.GetAt(i).Get_BufferLength());
        }
    }
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Text(CWarnRequest::kVoiceNumber), "+4930123");
    EXPECT_EQ(call->Text(CWarnRequest::kVoicePath), home + "voice/callout.wav");

    CWarnResultLog log(home + "Ampwarden.log");
    std::vector<CWarnResultLog::Record> played;
    ASSERT_TRUE(PumpUntil(
        [&] {
            played.clear();
            for (const CWarnResultLog::Record& r : log.Read()) {
                if (r.status.rfind("Speaker", 0) == 0) {
                    played.push_back(r);
                }
            }
            return !played.empty();
        },
        20000));
    EXPECT_EQ(played[0].text, home + "sound/siren.wav");
    EXPECT_EQ(played[0].status, "Speaker Send success");
    EXPECT_GE(ReadText(std::string(std::getenv("HOME")) + "/played.raw").size(), 16000u);
}

}  // namespace

int main(int argc, char** argv) {
    DialogTestEnvironment::Install();
    // The engine's markers, and an ALSA device that writes what it plays to
    // a file, in directories of the test's own.
    static TempDir user("alsa");
    setenv("AMPWARDEN_RUNTIME_DIR", DialogTestEnvironment::Home().path().c_str(), 1);
    setenv("HOME", user.path().c_str(), 1);
    WriteText(user.file(".asoundrc"), "pcm.awtest {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                                          user.file("played.raw") + "\"\n  format \"raw\"\n}\n");
    WriteText(DialogTestEnvironment::Home().file("ampwarden.ini"),
              "[WARNING]\nsounddevice=awtest\n");
    // The installation's database, which the dialogs' library connects too.
    std::filesystem::copy_file(AW_BUILT_DATABASE,
                               DialogTestEnvironment::Home().file("gridwarden.mdb"));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CGwConfigLibrary::Acquire();
    const int result = RUN_ALL_TESTS();
    CGwConfigLibrary::Release();
    return result;
}
