// Guards the Warn parameter setting dialog as a person meets it, offscreen:
// the seven tabs, the modem ports that the pager and SMS pages keep from
// each other, OK saving page by page until a refusal (its message, its page
// shown) with the pager receivers' rows rewritten and item 258 sent, Esc
// that does not close, the Sound Resource dialog's browser refusing what is
// not a sound of the sound folder, the voice modems listed when the page is
// first shown, and each "Send test" going through the real sender to a real
// peer on loopback (an SMTP server, an SMS web gateway, a UDP listener, an
// ALSA device that writes to a file) and saying how it went.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "contracts/items.h"
#include "dialogdb.h"
#include "dialogtestenv.h"
#include "groupfixture.h"
#include "gwconfig/emailpage.h"
#include "gwconfig/eventfileview.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/sendtestrunner.h"
#include "gwconfig/soundresourcedlg.h"
#include "gwconfig/warnchannels.h"
#include "gwconfig/warndeftable.h"
#include "gwconfig/warnsettingdlg.h"
#include "ovwarn/peers.h"
#include "support/capturedstderr.h"
#include "widgetfixture.h"

namespace {

using gwtest::CChannelPeer;
using gwtest::CChooser;
using gwtest::CDialogDb;
using gwtest::CMessages;
using gwtest::OnNextModal;
using gwtest::PumpUntil;
using gwtest::Snapshot;
using gwtest::Wave;

int UdpListener(int* fd) {
    *fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

template <typename T>
T* Find(QWidget* page, const char* name) {
    T* w = page->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A click where a person clicks a check box or radio: on its box, at the
// left (the widget may be stretched wider than its box and text).
void Tick(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// UPS on COM1 (serial), pager modem on COM2, GSM modem on COM3.
const char* const kSnapshot =
    "1025=3 1026=1 1090=1 1281=2 1092=1 1350=0 1351=3 1352=9600 1296=1 1312=11 1328=12 "
    "1091=0 1088=1 1089=1 1376=1 1094=0 1408=0";

class WarnDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.Join());
        ASSERT_TRUE(m_db.ok());
        ASSERT_TRUE(m_sounds.ok());
        WriteText(m_sounds.file("siren.wav"), Wave());
        WriteText(m_sounds.file("fake.wav"), "this is text, not a sound\n");
        WriteText(m_elsewhere.file("other.wav"), Wave());
    }
    void TearDown() override { m_peer.Clear(); }

    std::unique_ptr<CWarnSettingDlg> Open(const char* snapshot = kSnapshot, int upsType = 0) {
        CWarnSettingDlg::Parts parts;
        WarnSettingFacts facts;
        facts.upsType = upsType;
        facts.serialPorts = {1, 2, 3, 4};
        facts.settingsFile = DialogTestEnvironment::Home().file("ampwarden.ini");
        parts.model = std::make_unique<CWarnSettingModel>(facts);
        parts.snapshot = Snapshot(snapshot);
        parts.modems = [this] {
            ++m_enumerations;
            return std::vector<VoiceModem>{{"Voice One", 5}, {"Voice Two", 6}};
        };
        parts.soundFolder = m_sounds.path();
        parts.voiceFolder = m_sounds.path();
        parts.database = &m_db.Db();
        auto dialog = std::make_unique<CWarnSettingDlg>(std::move(parts));
        dialog->show();
        return dialog;
    }
    QWidget* Page(CWarnSettingDlg& d, WarnTab tab) {
        d.Tabs()->setCurrentWidget(d.Page(tab));
        return d.Page(tab);
    }
    void ClickOk(CWarnSettingDlg& d) {
        QPushButton* ok = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            if (b->text().remove('&') == "OK") {
                ok = b;
            }
        }
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    CChannelPeer m_peer;
    CDialogDb m_db{Backend::kSqlite};
    TempDir m_sounds{"sounds"};
    TempDir m_elsewhere{"elsewhere"};
    CMessages m_messages;
    CChooser m_chooser;
    int m_enumerations = 0;
};

TEST_F(WarnDialog, SevenTabsAndTheModemPagesKeepEachOthersPort) {
    auto d = Open();
    QStringList labels;
    for (int i = 0; i < d->Tabs()->count(); ++i) {
        labels << d->Tabs()->tabText(i);
    }
    EXPECT_EQ(labels, QStringList({"Pager BP", "Broadcast", "Email", "SMS", "Sound",
                                   "Telephone voice", "Pop-up"}));
    QWidget* pager = d->Page(WarnTab::kPager);
    QComboBox* pagerPort = Find<QComboBox>(pager, "port");
    EXPECT_EQ(Items(pagerPort), QStringList({"COM2", "COM4"})) << "the UPS's and the GSM's out";
    EXPECT_EQ(pagerPort->currentText(), "COM2");
    Choose(pagerPort, 1);

    QComboBox* smsPort = Find<QComboBox>(Page(*d, WarnTab::kSms), "port");
    EXPECT_EQ(Items(smsPort), QStringList({"COM2", "COM3"})) << "the pager now holds COM4";
    EXPECT_EQ(smsPort->currentText(), "COM3");
    EXPECT_FALSE(pager->isEnabled()) << "only the page shown takes input";

    // Pager calls off: its boxes and codes go grey, and the SMS page may
    // have COM4 again.
    Page(*d, WarnTab::kPager);
    Tick(Find<QCheckBox>(pager, "enable"));
    EXPECT_FALSE(Find<QLineEdit>(pager, "code0")->isEnabled());
    EXPECT_FALSE(pagerPort->isEnabled());
    Page(*d, WarnTab::kSms);
    EXPECT_EQ(Items(smsPort), QStringList({"COM2", "COM3", "COM4"}));
}

TEST_F(WarnDialog, OkSavesPageByPageUntilARefusalAndTheReceiversFollow) {
    CWarnDefTable table(m_db.Db());
    ASSERT_TRUE(table.Insert(
        NewReceiverRows(kChannelPager, "Anna", "1234", 1, 0, Snapshot(kSnapshot), {})));
    auto d = Open();
    QWidget* pager = d->Page(WarnTab::kPager);
    Type(Find<QLineEdit>(pager, "code0"), "4711");
    QWidget* email = Page(*d, WarnTab::kEmail);
    Tick(Find<QCheckBox>(email, "enable"));
    Type(Find<QLineEdit>(email, "sender"), "ups@localhost");
    Page(*d, WarnTab::kPopup);

    ClickOk(*d);
    EXPECT_EQ(m_messages.Last(), "Email address error!");
    EXPECT_EQ(d->Tabs()->currentWidget(), email) << "the refusing page is shown";
    EXPECT_TRUE(d->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Groups().size() >= 3; }));
    EXPECT_EQ(m_peer.Closings(), "263 258 260") << "pager, its receivers' reload, broadcast";
    COvDB& db = m_db.Db();
    ASSERT_TRUE(db.Open("select wd_desc from T_WarnDef where wt_id=1 and et_id=1058"));
    ASSERT_TRUE(db.MoveFirst());
    EXPECT_STREQ(db.GetStringValue("wd_desc"), "4711") << "the receiver's row took the new code";

    m_peer.Clear();
    Type(Find<QLineEdit>(email, "sender"), "ups@example.org");
    ClickOk(*d);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Groups().size() >= 8; }));
    // The sound channel's SYSTEM rows follow the sound page: 258 again.
    EXPECT_EQ(m_peer.Closings(), "263 258 260 265 264 262 258 261");
    const COvfDataGroup mail = m_peer.Groups()[3];
    EXPECT_STREQ(mail[kItemSendEmaill].Get_string(), "ups@example.org");
    EXPECT_EQ(mail[kItemIsEmail].Get_int(), 1);
}

TEST_F(WarnDialog, PagerAndGsmModemOnOnePortSendNothing) {
    // The GSM modem on COM2 while the pager's list was made with COM2.
    auto d = Open("1025=1 1026=301 1090=1 1281=2 1092=0 1350=0 1351=2");
    QWidget* sms = Page(*d, WarnTab::kSms);
    Tick(Find<QCheckBox>(sms, "enable"));
    d->Model().Sms().Ports().Apply(0, 0, 2);
    d->Model().Sms().Ports().Select(1);
    ASSERT_EQ(d->Model().Sms().HeldPort(), 2);
    ClickOk(*d);
    EXPECT_EQ(m_messages.Last(), "Communication port has already be used by Pager!");
    QApplication::processEvents();
    EXPECT_TRUE(m_peer.Groups().empty());
}

TEST_F(WarnDialog, EscDoesNotCloseTheDialog) {
    auto d = Open();
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
}

TEST_F(WarnDialog, TheSoundResourceBrowserTakesOnlyASoundOfTheSoundFolder) {
    auto d = Open();
    QWidget* sound = Page(*d, WarnTab::kSound);
    auto* files = sound->findChild<CEventFileView*>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->findChild<QPushButton*>("add"), nullptr) << "one row per event: no Add";
    files->List()->setCurrentItem(files->List()->topLevelItem(2));  // AC Fail
    ASSERT_EQ(files->List()->topLevelItem(2)->text(1), "utilfail.wav");

    std::vector<std::string> seen;
    OnNextModal<CSoundResourceDlg>([&](CSoundResourceDlg* r) {
        EXPECT_EQ(r->FileEdit()->text(), "utilfail.wav");
        m_chooser.file = m_elsewhere.file("other.wav");
        QTest::mouseClick(r->BrowseButton(), Qt::LeftButton);
        seen.push_back(m_messages.Last());
        m_chooser.file = m_sounds.file("fake.wav");
        QTest::mouseClick(r->BrowseButton(), Qt::LeftButton);
        seen.push_back(m_messages.Last());
        EXPECT_EQ(r->FileEdit()->text(), "utilfail.wav") << "the field as it was";
        m_chooser.file = m_sounds.file("siren.wav");
        QTest::mouseClick(r->BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(r->FileEdit()->text(), "siren.wav");
        r->accept();
    });
    QTest::mouseClick(Find<QPushButton>(files, "modify"), Qt::LeftButton);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "The service plays the files of the folder " + m_sounds.path() +
                           " only. Copy the file there first.");
    EXPECT_EQ(seen[1], "The file fake.wav is not a sound file that can be played.");
    EXPECT_EQ(m_chooser.folders.front(), m_sounds.path()) << "the browser opens in the folder";
    EXPECT_EQ(files->List()->topLevelItem(2)->text(1), "siren.wav");

    // A name typed by hand is checked at OK as well.
    OnNextModal<CSoundResourceDlg>([&](CSoundResourceDlg* r) {
        Type(r->FileEdit(), "fake.wav");
        r->accept();
        seen.push_back(m_messages.Last());
        EXPECT_TRUE(r->isVisible());
        r->reject();
    });
    files->ModifyRow(0);
    EXPECT_EQ(seen.back(), "The file fake.wav is not a sound file that can be played.");

    files->List()->setCurrentItem(files->List()->topLevelItem(0));
    QTest::mouseClick(Find<QPushButton>(files, "delete"), Qt::LeftButton);
    EXPECT_EQ(files->List()->topLevelItem(0)->text(1), "");
    ClickOk(*d);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemCmdSoundSettings); }));
    for (const COvfDataGroup& g : m_peer.Groups()) {
        if (g.GetIndex(kItemCmdSoundSettings) >= 0) {
            EXPECT_STREQ(g[kItemSoundFileVolt].Get_string(), "siren.wav");
            EXPECT_STREQ(g[kItemSoundFileBat].Get_string(), "");
        }
    }
    ASSERT_TRUE(
        m_db.Db().Open("select wd_desc, wd_active from T_WarnDef where wt_id=4 and "
                       "et_id=1057"));
    ASSERT_TRUE(m_db.Db().MoveFirst());
    EXPECT_EQ(m_db.Db().GetIntValue("wd_active"), 0) << "an emptied file plays nothing";
}

TEST_F(WarnDialog, TheVoiceModemsAreLookedForWhenThePageIsFirstShown) {
    auto d = Open();
    QApplication::processEvents();
    EXPECT_EQ(m_enumerations, 0) << "probing ports waits until the page is shown";
    QWidget* phone = Page(*d, WarnTab::kTelephone);
    QComboBox* modem = Find<QComboBox>(phone, "modem");
    ASSERT_TRUE(PumpUntil([&] { return m_enumerations == 1 && modem->count() == 2; }));
    EXPECT_EQ(Items(modem), QStringList({"Voice One (COM5)", "Voice Two (COM6)"}));
    EXPECT_EQ(modem->currentIndex(), 0) << "the stored position";
    Choose(modem, 1);
    Page(*d, WarnTab::kPager);
    Page(*d, WarnTab::kTelephone);
    EXPECT_EQ(m_enumerations, 1);
    ClickOk(*d);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemCmdVoiceSettings); }));
    for (const COvfDataGroup& g : m_peer.Groups()) {
        if (g.GetIndex(kItemCmdVoiceSettings) >= 0) {
            EXPECT_EQ(gwtest::Text(g), "1408=1 266=1");
        }
    }
}

// --- Send test -------------------------------------------------------------

class SendTest : public WarnDialog {
protected:
    void Press(QWidget* page) {
        const std::size_t before = m_messages.texts.size();
        QTest::mouseClick(Find<QPushButton>(page, "sendTest"), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return m_messages.texts.size() > before; }, 40000));
    }
};

TEST_F(SendTest, EmailGoesThroughTheRealSenderWithThePagesValues) {
    TempDir mail("mail");
    PythonPeer smtp("smtp_server.py", {mail.path()});
    ASSERT_GT(smtp.port(), 0);
    auto d = Open();
    QWidget* email = Page(*d, WarnTab::kEmail);
    EXPECT_FALSE(Find<QPushButton>(email, "sendTest")->isEnabled()) << "e-mail is off";
    Tick(Find<QCheckBox>(email, "enable"));
    Type(Find<QLineEdit>(email, "server"), "127.0.0.1:" + QString::number(smtp.port()));
    Type(Find<QLineEdit>(email, "sender"), "ups@example.org");
    if (Find<QCheckBox>(email, "auth")->isChecked()) {
        Tick(Find<QCheckBox>(email, "auth"));
    }
    EXPECT_EQ(Find<QLineEdit>(email, "password")->echoMode(), QLineEdit::Password);
    m_chooser.address = "ops@example.org";
    Press(email);
    EXPECT_EQ(m_messages.Last(), "Test Email: Send success");
    const auto record = ReadRecord(mail.path(), 1);
    EXPECT_EQ(Field(record, "Subject"), "Ampwarden test warning");
    EXPECT_NE(Field(record, "To").find("ops@example.org"), std::string::npos);

    const int down = DownPort();
    Type(Find<QLineEdit>(email, "server"), "127.0.0.1:" + QString::number(down));
    Press(email);
    // The reason under the result names the server that did not answer.
    EXPECT_EQ(m_messages.Last().rfind(
                  "Test Email: Send fail\n\nsmtp://127.0.0.1:" + std::to_string(down) + ": ", 0),
              0u)
        << m_messages.Last();
    m_chooser.address = "ops@localhost";
    Press(email);
    EXPECT_EQ(m_messages.Last(), "Test Email: Invalid data");
    EXPECT_TRUE(m_peer.Groups().empty()) << "a test saves nothing";
}

TEST_F(SendTest, TheLoginGoesToTheServerAndItsPasswordIntoNoLog) {
    TempDir mail("mail");
    PythonPeer smtp("smtp_server.py", {mail.path(), "--auth", "ups", "s3cret-Pw"});
    ASSERT_GT(smtp.port(), 0);
    auto d = Open();
    QWidget* email = Page(*d, WarnTab::kEmail);
    Tick(Find<QCheckBox>(email, "enable"));
    Type(Find<QLineEdit>(email, "server"), "127.0.0.1:" + QString::number(smtp.port()));
    Type(Find<QLineEdit>(email, "sender"), "ups@example.org");
    if (!Find<QCheckBox>(email, "auth")->isChecked()) {
        Tick(Find<QCheckBox>(email, "auth"));
    }
    Type(Find<QLineEdit>(email, "user"), "ups");
    Type(Find<QLineEdit>(email, "password"), "s3cret-Pw");
    m_chooser.address = "ops@example.org";
    CapturedStderr log;
    Press(email);
    EXPECT_EQ(m_messages.Last(), "Test Email: Send success");
    EXPECT_EQ(Field(ReadRecord(mail.path(), 1), "login"), "ups");
    ClickOk(*d);
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Got(kItemCmdEmailSettings); }));
    const std::string written = log.Text();
    EXPECT_NE(written.find("send email message"), std::string::npos)
        << "the sender logs its detail";
    EXPECT_EQ(written.find("s3cret-Pw"), std::string::npos) << written;
}

TEST_F(SendTest, SmsGoesThroughTheWebGateway) {
    TempDir posts("posts");
    PythonPeer web("http_server.py", {posts.path()});
    ASSERT_GT(web.port(), 0);
    auto d = Open();
    QWidget* sms = Page(*d, WarnTab::kSms);
    Tick(Find<QRadioButton>(sms, "byInternet"));
    EXPECT_FALSE(Find<QComboBox>(sms, "port")->isEnabled());
    Type(Find<QLineEdit>(sms, "gateway"), "http://127.0.0.1:" + QString::number(web.port()) + "/s");
    Type(Find<QLineEdit>(sms, "userCode"), "acct");
    m_chooser.address = "+4917112345";
    Press(sms);
    EXPECT_EQ(m_messages.Last(), "Test SMS: Send success");
    const auto post = ReadRecord(posts.path(), 1);
    EXPECT_EQ(Field(post, "form.phone"), "+4917112345");
    EXPECT_EQ(Field(post, "form.user"), "acct");
    m_chooser.address = "+49;ATH";
    Press(sms);
    EXPECT_EQ(m_messages.Last(), "Test SMS: Invalid data");
}

TEST_F(SendTest, ANetworkMessageReachesTheListenersAsOftenAsSet) {
    int udp = -1;
    const int port = UdpListener(&udp);
    WriteText(DialogTestEnvironment::Home().file("ampwarden.ini"),
              "[WARNING]\nnetmsgbroadcast=127.0.0.1\nnetmsgport=" + std::to_string(port) + "\n");
    auto d = Open("1093=1 1344=2");
    QWidget* broadcast = Page(*d, WarnTab::kBroadcast);
    Press(broadcast);
    EXPECT_EQ(m_messages.Last(), "Test Broadcast: Send success");
    int datagrams = 0;
    pollfd p{udp, POLLIN, 0};
    char buffer[600];
    while (poll(&p, 1, 2000) == 1 && recv(udp, buffer, sizeof buffer, 0) > 0) {
        ++datagrams;
    }
    EXPECT_EQ(datagrams, 2);
    close(udp);
    std::remove(DialogTestEnvironment::Home().file("ampwarden.ini").c_str());
}

TEST_F(SendTest, ASoundIsPlayedOnTheDevice) {
    TempDir user("alsa");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    setenv("HOME", user.path().c_str(), 1);
    WriteText(user.file(".asoundrc"), "pcm.awtest {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                                          user.file("played.raw") + "\"\n  format \"raw\"\n}\n");
    WriteText(DialogTestEnvironment::Home().file("ampwarden.ini"),
              "[WARNING]\nsounddevice=awtest\n");
    auto d = Open("1089=1 1376=1 1378=\"siren.wav\"");
    QWidget* sound = Page(*d, WarnTab::kSound);
    Press(sound);  // no row selected: the first, battery low
    EXPECT_EQ(m_messages.Last(), "Test Sound: Send success");
    EXPECT_GE(ReadText(user.file("played.raw")).size(), 16000u);
    auto* files = sound->findChild<CEventFileView*>();
    files->List()->setCurrentItem(files->List()->topLevelItem(2));  // utilfail.wav: not there
    Press(sound);
    EXPECT_EQ(m_messages.Last(), "Test Sound: Send fail");
    setenv("HOME", oldHome.c_str(), 1);
    std::remove(DialogTestEnvironment::Home().file("ampwarden.ini").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    DialogTestEnvironment::Install();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CGwConfigLibrary::Acquire();
    const int result = RUN_ALL_TESTS();
    CGwConfigLibrary::Release();
    return result;
}
