// Guards the System Setting dialog as a person meets it, on real Qt widgets
// (offscreen) and the real channel: four or five tabs by the UPS type, each
// page showing the snapshot with its enabling rules, OK sending only the
// changes to another member of the channel (the UPS server's and the remote
// link's TLS with their own closing item), a refusal's message keeping the
// dialog open on its page, Cancel after a link test, passwords masked and
// never logged, the link test against the real UPS module on the simulator
// reporting "connected", the search dialogs' checks and results, and a
// database that cannot be opened, said once at the start.
// Screenshots of every page land in screenshots/ of the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "contracts/channels.h"
#include "contracts/items.h"
#include "groupfixture.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/upssimfixture.h"
#include "gwconfig/configevents.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/filechooser.h"
#include "gwconfig/gwconfig.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/linktestdlg.h"
#include "gwconfig/searchmodedlg.h"
#include "gwconfig/searchresultdlg.h"
#include "gwconfig/systemsettingdlg.h"
#include "ovwnd/ovmsgwindow.h"
#include "support/capturedstderr.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = awtest::kPatienceMs) {
    return awtest::Eventually(done, timeoutMs, [] { COvMsgWindow::DispatchPending(10); });
}

void Screenshot(QWidget* w, const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    w->grab().save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

template <typename T>
T* Find(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Types into an edit as a user would (textEdited fires).
void Type(QLineEdit* edit, const char* text) {
    edit->selectAll();
    edit->insert(text);
}

// Another member of the channel; keeps each group received as text.
class GroupPeer : public COvLMsg {
public:
    ~GroupPeer() override { LeaveEngine(); }
    bool Join() { return InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128) != 0; }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(gwtest::Text(*group));
    }
    std::vector<std::string> Groups() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_groups;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.clear();
    }
    // Waits until n groups arrived; they then.
    std::vector<std::string> Wait(std::size_t n) {
        PumpUntil([&] { return Groups().size() >= n; }, 5000);
        return Groups();
    }
    bool Publish(const std::string& items) { return SendMsg(gwtest::Group(items), 0) == 1; }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_groups;
};

const char* const kSettings =
    "1024=0 1025=3 1026=9 1028=\"192.168.0.5\" 1031=0 1032=\"remote-secret\" 1033=\"local-code\" "
    "1050=0 1107=1 1043=30 1051=0 1052=\"\" 1104=0 1106=1 1042=2 1105=0 1041=2 1114=0 "
    "1034=0 1035=0 1036=1 1544=0 1547=5";

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseOwnNamespace("t_gwdlg_");
        std::filesystem::copy_file(AW_BUILT_DATABASE, m_home.file("gridwarden.mdb"));
        SetConfigMessageSink(
            [this](QWidget*, const QString& text, ConfigMessageKind, const QString&) {
                m_boxes.push_back(text.toStdString());
                return QMessageBox::Ok;
            });
        ASSERT_TRUE(m_peer.Join());
        ASSERT_TRUE(m_peer.Publish(kSettings));
        m_config = std::make_unique<CGwConfig>();
        ASSERT_NE(CGwConfigLibrary::Engine(), nullptr);
        CGwConfigLibrary::SetProgressStepMs(25);
        m_facts.offerCom = true;
        m_facts.serialPorts = {1, 9};
    }
    void TearDown() override {
        m_config.reset();
        SetConfigMessageSink({});
    }
    std::unique_ptr<CSystemSettingDlg> Open(int upsType, bool view = true) {
        auto model = std::make_unique<CSystemSettingModel>(upsType, view, m_facts);
        auto dialog =
            std::make_unique<CSystemSettingDlg>(std::move(model), CGwConfigLibrary::Snapshot());
        dialog->show();
        return dialog;
    }
    // The page of the tab, shown as a click on its tab shows it.
    static QWidget* Show(CSystemSettingDlg& d, SettingTab tab) {
        d.Tabs()->setCurrentWidget(d.Page(tab));
        return d.Page(tab);
    }
    static std::vector<std::string> TabTexts(CSystemSettingDlg& d) {
        std::vector<std::string> texts;
        for (int i = 0; i < d.Tabs()->count(); ++i) {
            texts.push_back(d.Tabs()->tabText(i).toStdString());
        }
        return texts;
    }

    ProgramHome m_home{"gwdlg"};
    std::vector<std::string> m_boxes;
    GroupPeer m_peer;
    std::unique_ptr<CGwConfig> m_config;
    BasePageFacts m_facts;
};

TEST_F(DialogTest, TabsByTheUpsTypeAndAScreenshotOfEveryPage) {
    auto contactSignals = Open(1, false);
    EXPECT_EQ(TabTexts(*contactSignals),
              (std::vector<std::string>{"Base setting", "Shutdown setting", "Crisis process",
                                        "UPS server"}));
    auto withPolarity = Open(1, true);
    EXPECT_EQ(TabTexts(*withPolarity)[3], "UPS signal polarity");
    auto measuring = Open(0);
    ASSERT_EQ(measuring->Tabs()->count(), 5);
    EXPECT_EQ(TabTexts(*measuring)[3], "History data setting of saving");
    EXPECT_EQ(TabTexts(*measuring).back(), "UPS server");
    EXPECT_EQ(measuring->windowTitle().toStdString(), "System Setting");

    const char* names[] = {"page_base", "page_shutdown", "page_crisis", "page_history",
                           "page_server"};
    for (int i = 0; i < 5; ++i) {
        measuring->Tabs()->setCurrentIndex(i);
        PumpUntil([] { return false; }, 50);
        Screenshot(measuring.get(), names[i]);
    }
    withPolarity->Tabs()->setCurrentIndex(3);
    Screenshot(withPolarity.get(), "page_polarity");
    // The six rows of a measuring UPS show; a contact-signal UPS has two.
    Show(*measuring, SettingTab::kCrisis);
    Show(*contactSignals, SettingTab::kCrisis);
    EXPECT_TRUE(Find<QCheckBox>(measuring.get(), "overloadOn")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(contactSignals.get(), "overloadOn")->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(contactSignals.get(), "acFailureOn")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(measuring.get(), "capacityOn")->isVisible());
    // The runtime row, with its minutes left, needs a UPS that measures.
    EXPECT_TRUE(Find<QLineEdit>(measuring.get(), "runtimeLowThreshold")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>(contactSignals.get(), "runtimeLowOn")->isVisible());
    // Only the page shown takes input.
    EXPECT_FALSE(measuring->Page(SettingTab::kBase)->isEnabled());
}

TEST_F(DialogTest, TheBasePageShowsTheSnapshotWithItsRules) {
    auto dialog = Open(1);
    QWidget* page = dialog->Page(SettingTab::kBase);
    auto* local = Find<QRadioButton>(page, "localUps");
    auto* remote = Find<QRadioButton>(page, "remoteUps");
    auto* port = Find<QComboBox>(page, "port");
    auto* address = Find<QLineEdit>(page, "address");
    auto* password = Find<QLineEdit>(page, "remotePassword");
    auto* code = Find<QLineEdit>(page, "authorizationCode");
    EXPECT_TRUE(local->isChecked());
    EXPECT_EQ(port->currentText().toStdString(), "COM9");
    EXPECT_EQ(address->text().toStdString(), "192.168.0.5");
    // Secrets are shown masked.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(address->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(page, "testing")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(page, "search")->isEnabled());
    // The polarity lists follow the link choice.
    auto* polarity = Find<QComboBox>(Show(*dialog, SettingTab::kPolarity), "acFailurePolarity");
    EXPECT_TRUE(polarity->isEnabled());
    Show(*dialog, SettingTab::kBase);
    remote->click();
    EXPECT_TRUE(address->isEnabled());
    EXPECT_TRUE(password->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(page, "testing")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(page, "authorization")->isEnabled());
    Show(*dialog, SettingTab::kPolarity);
    EXPECT_FALSE(polarity->isEnabled());
    // And back: the choices sit in boxes of their own.
    Show(*dialog, SettingTab::kBase);
    local->click();
    EXPECT_FALSE(remote->isChecked());
    EXPECT_FALSE(address->isEnabled());
    EXPECT_FALSE(dialog->Model().Base().Remote());
    Show(*dialog, SettingTab::kPolarity);
    EXPECT_TRUE(polarity->isEnabled());
}

TEST_F(DialogTest, OkSendsTheChangesOfEachPageToTheService) {
    auto dialog = Open(0);
    m_peer.Clear();
    QWidget* base = Show(*dialog, SettingTab::kBase);
    Find<QCheckBox>(base, "autoStart")->click();
    QWidget* shutdown = Show(*dialog, SettingTab::kShutdown);
    Type(Find<QLineEdit>(shutdown, "delay"), "10");
    Find<QCheckBox>(shutdown, "saveFiles")->click();
    QWidget* history = Show(*dialog, SettingTab::kHistory);
    Find<QCheckBox>(history, "record")->click();
    Type(Find<QLineEdit>(history, "interval"), "15");
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(
        m_peer.Wait(4),
        (std::vector<std::string>{
            "1024=1", "1050=1 267=1",
            "1108=0 1113=0 1110=0 1111=0 1109=0 1112=0 1118=0 1104=0 1106=1 1105=0 1114=0 268=1",
            "1544=1 1547=15 1553=7 270=1"}));
}

// The UPS server's page and the remote link's TLS: each edit goes in a group
// closed by 273, the TLS one right after the link's, the server's last; the
// TLS fields take input only for a remote UPS with TLS on.
TEST_F(DialogTest, TheServerAndTheRemoteTlsSettingsGoWithTheirClosingItem) {
    SetFileChooserSink([](QWidget*, FileChoice, const QString&, const QString&) {
        return QString("/etc/ampwarden/server.key");
    });
    auto dialog = Open(0);
    m_peer.Clear();
    QWidget* base = Show(*dialog, SettingTab::kBase);
    auto* tls = Find<QCheckBox>(base, "remoteTls");
    auto* caFile = Find<QLineEdit>(base, "remoteCaFile");
    EXPECT_FALSE(tls->isEnabled()) << "a local UPS";
    Find<QRadioButton>(base, "remoteUps")->click();
    EXPECT_TRUE(tls->isEnabled());
    EXPECT_FALSE(caFile->isEnabled()) << "TLS is off";
    tls->click();
    EXPECT_TRUE(caFile->isEnabled());
    Type(caFile, "/etc/ampwarden/ca.pem");
    QWidget* server = Show(*dialog, SettingTab::kNetwork);
    auto* listen = Find<QLineEdit>(server, "listen");
    EXPECT_EQ(listen->text().toStdString(), "0.0.0.0") << "what a file without the key serves";
    Type(listen, "127.0.0.1 ::1");
    Type(Find<QLineEdit>(server, "certFile"), "/etc/ampwarden/server.pem");
    Find<QPushButton>(server, "browseKeyFile")->click();
    EXPECT_EQ(Find<QLineEdit>(server, "keyFile")->text().toStdString(),
              "/etc/ampwarden/server.key");
    Screenshot(dialog.get(), "page_server_filled");
    dialog->accept();
    SetFileChooserSink({});
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << (m_boxes.empty() ? "" : m_boxes[0]);
    const std::vector<std::string> sent = m_peer.Wait(5);
    ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], "1032=\"remote-secret\" 1025=2 257=1");
    EXPECT_EQ(sent[1], "1843=1 1844=\"/etc/ampwarden/ca.pem\" 273=1");
    EXPECT_EQ(sent[4],
              "1840=\"127.0.0.1 ::1\" 1841=\"/etc/ampwarden/server.pem\" "
              "1842=\"/etc/ampwarden/server.key\" 273=1");
}

TEST_F(DialogTest, AServerWithoutItsKeyIsRefusedOnItsPage) {
    auto dialog = Open(1);
    m_peer.Clear();
    QWidget* server = Show(*dialog, SettingTab::kNetwork);
    Type(Find<QLineEdit>(server, "certFile"), "/etc/ampwarden/server.pem");
    Show(*dialog, SettingTab::kBase);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Tabs()->currentWidget(), server);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              "The server needs both the certificate file and its key file to offer TLS; give "
              "both, or neither.");
}

TEST_F(DialogTest, ARefusalShowsItsMessageAndKeepsTheDialogOnItsPage) {
    auto dialog = Open(1);
    m_peer.Clear();
    QWidget* shutdown = Show(*dialog, SettingTab::kShutdown);
    Type(Find<QLineEdit>(shutdown, "delay"), "4000");
    Show(*dialog, SettingTab::kBase);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Tabs()->currentWidget(), shutdown);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Please enter an integer between 1 and 3600.");
    // The base page before it had nothing to send; nothing after it went.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(m_peer.Groups().empty());

    // The remote UPS's address is checked before anything is sent.
    m_boxes.clear();
    Type(Find<QLineEdit>(Show(*dialog, SettingTab::kShutdown), "delay"), "60");
    QWidget* base = Show(*dialog, SettingTab::kBase);
    Find<QRadioButton>(base, "remoteUps")->click();
    Type(Find<QLineEdit>(base, "address"), "192.168.0.300");
    dialog->accept();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].rfind("The IP address is Invalid!", 0), 0u);
    EXPECT_EQ(dialog->Tabs()->currentWidget(), base);
}

TEST_F(DialogTest, PasswordsAreNeverLogged) {
    CapturedStderr log;
    auto dialog = Open(1);
    QWidget* base = dialog->Page(SettingTab::kBase);
    Find<QRadioButton>(base, "remoteUps")->click();
    Type(Find<QLineEdit>(base, "remotePassword"), "s3cr3t-pass");
    dialog->accept();
    // The base page's group, then the crisis page's.
    ASSERT_EQ(m_peer.Wait(2).size(), 2u);
    EXPECT_NE(m_peer.Groups()[0].find("1032=\"s3cr3t-pass\""), std::string::npos);
    EXPECT_EQ(log.Text().find("s3cr3t-pass"), std::string::npos);
    EXPECT_EQ(log.Text().find("remote-secret"), std::string::npos);
}

// The real UPS module on the simulator answers the link test.
TEST_F(DialogTest, TheLinkTestReportsConnectedAndCancelTakesTheStoredLinkBack) {
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    WriteText(m_home.file("ampwarden.ini"),
              "[PORTS]\nCOM9=" + sim.Path() + "\nCOM1=/nonexistent/tty\n");
    ASSERT_TRUE(m_peer.Publish("1025=3 1026=9 1027=2400 1555=1 1556=2"));
    GwCommOptions options;
    options.channel = kMainChannelName;
    options.replyTimeoutMs = 400;
    CGwComm module(options);
    ASSERT_EQ(module.Initialize(0), 1);

    auto dialog = Open(1);
    QWidget* base = dialog->Page(SettingTab::kBase);
    auto* test = Find<QPushButton>(base, "testing");
    // The answer ends the wait: well before the twenty steps of a second.
    CGwConfigLibrary::SetProgressStepMs(1000);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, test, &QPushButton::click);
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.empty(); }, 20000));
    EXPECT_EQ(m_boxes[0], "This UPS is now connected!");
    EXPECT_LT(clock.elapsed(), 10000);

    // Cancel stops the waiting, and no answer is told.
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<CLinkTestDlg*>(QApplication::activeModalWidget())) {
            cancel.stop();
            d->CancelButton()->click();
        }
    });
    cancel.start();
    test->click();
    EXPECT_EQ(m_boxes.size(), 1u);
    CGwConfigLibrary::SetProgressStepMs(25);

    // A port without a UPS is not connected.
    auto* port = Find<QComboBox>(base, "port");
    port->setCurrentIndex(port->findText("COM1"));
    emit port->activated(port->currentIndex());
    QTimer::singleShot(0, test, &QPushButton::click);
    ASSERT_TRUE(PumpUntil([&] { return m_boxes.size() >= 2; }, 20000));
    EXPECT_EQ(m_boxes[1], "This UPS is now disconnected!");

    m_peer.Clear();
    dialog->reject();
    EXPECT_EQ(m_peer.Wait(1), (std::vector<std::string>{"257=1"}));
}

TEST_F(DialogTest, TheSearchModeChecksTheRangeAndTheResultsListEachServerOnce) {
    CSearchModeDlg mode;
    mode.show();
    Screenshot(&mode, "search_mode");
    auto* from = Find<QLineEdit>(&mode, "from");
    EXPECT_FALSE(from->isEnabled());
    Find<QRadioButton>(&mode, "range")->click();
    EXPECT_TRUE(from->isEnabled());
    Type(from, "127.0.0.1");
    Type(Find<QLineEdit>(&mode, "to"), "127.0.1.0");
    mode.accept();
    EXPECT_TRUE(mode.isVisible());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "The amount of IP address can not more then 254!");
    Type(Find<QLineEdit>(&mode, "to"), "127.0.0.3");
    mode.accept();
    EXPECT_EQ(mode.result(), QDialog::Accepted);

    m_peer.Clear();
    CSearchResultDlg results(mode.Model());
    results.show();
    EXPECT_EQ(results.windowTitle().toStdString(), "Search UPS in network");
    ASSERT_EQ(m_peer.Wait(1).size(), 1u);
    EXPECT_EQ(m_peer.Groups()[0], "774=buffer[8]");
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.2"}) {
        CWindowMessageEvent found(WM_SEARCH_RESULT, address);
        QCoreApplication::sendEvent(&results, &found);
    }
    ASSERT_EQ(results.List()->topLevelItemCount(), 2);
    Screenshot(&results, "search_results");
    // Nothing selected: Select does nothing.
    results.Select();
    EXPECT_TRUE(results.isVisible());
    results.List()->setCurrentItem(results.List()->topLevelItem(1));
    results.Select();
    EXPECT_EQ(results.result(), QDialog::Accepted);
    EXPECT_EQ(results.Chosen().toStdString(), "127.0.0.3");

    // A search that finds nothing says so once its time is over.
    CSearchResultDlg none(mode.Model());
    none.show();
    EXPECT_TRUE(none.Status()->text().isEmpty()) << "still searching";
    ASSERT_TRUE(PumpUntil([&] { return !none.Status()->text().isEmpty(); }, 5000));
    EXPECT_EQ(none.Status()->text().toStdString(), "No UPS was found in the network.");
    Screenshot(&none, "search_nothing_found");
}

// The database object stays, so that the event log and the receivers still
// open (and say that their queries fail), and the settings still work.
TEST(GwConfigStart, ADatabaseThatCannotBeOpenedIsSaidOnceAndTheSettingsStillWork) {
    UseOwnNamespace("t_gwnodb_");
    ProgramHome home("gwnodb");
    // A directory where the database file should be: nothing can open it.
    std::filesystem::create_directory(home.file("gridwarden.mdb"));
    std::vector<std::string> boxes;
    SetConfigMessageSink([&](QWidget*, const QString& text, ConfigMessageKind, const QString&) {
        boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    });
    GroupPeer peer;
    ASSERT_TRUE(peer.Join());
    ASSERT_TRUE(peer.Publish(kSettings));
    {
        CGwConfig config;
        EXPECT_EQ(boxes, (std::vector<std::string>{ConfigText(kStrDatabaseFailed)}));
        EXPECT_NE(CGwConfigLibrary::Database(), nullptr);
        EXPECT_FALSE(CGwConfigLibrary::DatabaseConnected());
        EXPECT_EQ(CGwConfigLibrary::Snapshot().Text(kItemIp, ""), "192.168.0.5");
    }
    SetConfigMessageSink({});
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
