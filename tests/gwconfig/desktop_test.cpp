// Guards the warning dialogs as a person meets them on a real desktop (Xvfb
// and openbox) with the real service: AwService, with its warning engine
// and UPS module, watching the UPS that upssim plays. The e-mail channel is
// set up on the Warn parameter setting dialog and a receiver added in the
// Warning Receiver dialog (whose webhook and command forms, with their
// "Send test", are photographed too); at the next mains failure the
// receiver gets the warning from the SMTP server on loopback. The System
// Setting dialog sets up the UPS server (other computers allowed, loopback
// addresses, a certificate), which the service opens again with STARTTLS.
// Every page and dialog is photographed, with its window frame, into
// screenshots/ of the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

#include "contracts/items.h"
#include "e2e/e2efixture.h"
#include "gwcomm/netfixture.h"
#include "gwcomm/tlsfixture.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/eventdeletedlg.h"
#include "gwconfig/eventlogdlg.h"
#include "gwconfig/gwconfig.h"
#include "gwconfig/receiverdlg.h"
#include "gwconfig/scheduledlg.h"
#include "gwconfig/scheduleeditdlg.h"
#include "gwconfig/soundresourcedlg.h"
#include "gwconfig/systemsettingdlg.h"
#include "gwconfig/warnsettingdlg.h"
#include "gwconfig/warnuserdlg.h"
#include "ovapi/profile.h"
#include "ovwarn/peers.h"
#include "support/xsession.h"
#include "widgetfixture.h"

namespace {

using gwtest::OnNextModal;
using gwtest::PumpUntil;

constexpr int kCom = 9;

XSession* g_desktop = nullptr;

// The window as the desktop shows it, frame and all.
void Screenshot(QWidget* window, const std::string& name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    // Framed by the window manager, placed and painted.
    PumpUntil([&] { return window->frameGeometry() != window->geometry(); }, 3000);
    PumpUntil([] { return false; }, 300);
    const QRect frame = window->frameGeometry();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                                frame.width(), frame.height());
    shot.save(QString::fromStdString(std::string(AW_SCREENSHOT_DIR) + "/" + name + ".png"));
}

void Tick(QAbstractButton* button, bool on) {
    if (button->isChecked() != on) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
}

void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QPushButton* OkButton(QWidget* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text().remove('&') == "OK") {
            return b;
        }
    }
    return nullptr;
}

// Presses the receiver dialog's "Send test" with the real message boxes
// (the test's sink set aside meanwhile): the box that says the result is
// photographed and closed; its text. Then the boxes go to messages again.
std::string TestBox(CReceiverDlg* r, const std::string& name, gwtest::CMessages& messages) {
    SetConfigMessageSink({});
    std::string text;
    bool shown = false;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text().toStdString();
        Screenshot(box, name);
        box->accept();
        shown = true;
    });
    QTest::mouseClick(r->TestButton(), Qt::LeftButton);
    PumpUntil([&] { return shown; }, 30000);
    SetConfigMessageSink(
        [&messages](QWidget*, const QString& t, ConfigMessageKind, const QString&) {
            messages.texts.push_back(t.toStdString());
            return QMessageBox::Ok;
        });
    return text;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_desktop, nullptr);
        ASSERT_TRUE(g_desktop->ok());
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        ASSERT_GT(m_smtp.port(), 0);
        m_home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                        "\nnetport=" + std::to_string(m_serverPort) +
                        "\n[CRISIS]\nisacfaildelay=0\n[WARNING]\niswindow=0\nissound=0\n"
                        "isemail=0\nscantime=1\n[RECORD]\nisaffair=1\n"
                        "[NETWORK]\nlisten=127.0.0.1\n");
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
        WriteText(m_home.File("AwService_OvDebug.ini"),
                  "[AwService.exe]\nLEVEL=200\nFILE_NAME=" + m_home.File("service.log") + "\n");
        m_service =
            std::make_unique<e2e::CProgram>("AwService", std::vector<std::string>{},
                                            std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_GT(m_service->Pid(), 0);
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 30000))
            << "the UPS was found: " << ReadText(m_home.File("service.out"));
    }
    void TearDown() override {
        if (m_service) {
            m_service->Signal(SIGTERM);
            m_service->Wait(30000);
        }
    }

    // Where the UPS server listens once a test switches it on.
    const int m_serverPort = gwnet::FreePort();
    e2e::CHome m_home;
    upssim::Simulator m_sim;
    upssim::Peer m_watcher;
    TempDir m_mail{"mail"};
    PythonPeer m_smtp{"smtp_server.py", {m_mail.path()}};
    std::unique_ptr<e2e::CProgram> m_service;
};

TEST_F(DesktopTest, AReceiverAddedInTheDialogIsWarnedByEmailAtTheNextMainsFailure) {
    CGwConfig config;
    gwtest::CMessages messages;

    // The warning channels: every page photographed; e-mail set up.
    bool saved = false;
    OnNextModal<CWarnSettingDlg>([&](CWarnSettingDlg* d) {
        for (int i = 0; i < d->Tabs()->count(); ++i) {
            d->Tabs()->setCurrentIndex(i);
            const std::string name =
                "warn_" + std::to_string(i + 1) + "_" +
                d->Tabs()->tabText(i).toLower().replace(' ', '_').replace('-', '_').toStdString();
            Screenshot(d, name);
            // The pages with lists also as they are while switched on.
            QWidget* page = d->Tabs()->widget(i);
            if (page == d->Page(WarnTab::kSound) || page == d->Page(WarnTab::kTelephone)) {
                Tick(page->findChild<QCheckBox*>("enable"), true);
                Screenshot(d, name + "_on");
                Tick(page->findChild<QCheckBox*>("enable"), false);
            }
        }
        QWidget* email = d->Page(WarnTab::kEmail);
        d->Tabs()->setCurrentWidget(email);
        Tick(email->findChild<QCheckBox*>("enable"), true);
        Type(email->findChild<QLineEdit*>("server"), "127.0.0.1:" + QString::number(m_smtp.port()));
        Type(email->findChild<QLineEdit*>("sender"), "ups@example.org");
        Tick(email->findChild<QCheckBox*>("auth"), false);
        Screenshot(d, "warn_3_email_filled");
        QWidget* sound = d->Page(WarnTab::kSound);
        d->Tabs()->setCurrentWidget(sound);
        auto* list = sound->findChild<QTreeWidget*>("files");
        Tick(sound->findChild<QCheckBox*>("enable"), true);
        list->setCurrentItem(list->topLevelItem(2));
        OnNextModal<CSoundResourceDlg>([&](CSoundResourceDlg* r) {
            Screenshot(r, "sound_resource");
            r->reject();
        });
        QTest::mouseClick(sound->findChild<QPushButton*>("modify"), Qt::LeftButton);
        Tick(sound->findChild<QCheckBox*>("enable"), false);
        QTest::mouseClick(OkButton(d), Qt::LeftButton);
        saved = d->result() == QDialog::Accepted;
    });
    config.ShowWarnSettingDlg();
    ASSERT_TRUE(saved) << (messages.texts.empty() ? "" : messages.Last());
    const std::string ini = m_home.File("ampwarden.ini");
    ASSERT_TRUE(e2e::Eventually(
        [&] { return OvGetProfileInt("WARNING", "isemail", 0, ini.c_str()) == 1; }, 10000))
        << "the service stored the e-mail settings";
    // The dialog's own key of that file stays beside what the service wrote
    // there after it (the SMS page's and then the sound page's groups).
    EXPECT_TRUE(e2e::Eventually(
        [&] { return OvGetProfileInt("WARNING", "sounddegree", -1, ini.c_str()) == 1; }, 10000));
    EXPECT_EQ(OvGetProfileInt("WARNING", "SMSCenterDefault", -1, ini.c_str()), 0);

    // The receiver, with a name that would break an unescaped statement.
    bool added = false;
    OnNextModal<CWarnUserDlg>([&](CWarnUserDlg* list) {
        Screenshot(list, "receivers_empty");
        // A webhook in ntfy's form and a command, each with its "Send test",
        // as they are filled in.
        OnNextModal<CReceiverDlg>([&](CReceiverDlg* r) {
            r->ModeCombo()->setCurrentIndex(4);
            emit r->ModeCombo()->activated(4);
            Type(r->UserEdit(), "ops");
            Type(r->ContactEdit(), "https://ntfy.example.org/ups-alerts");
            r->FormatCombo()->setCurrentIndex(1);
            emit r->FormatCombo()->activated(1);
            Screenshot(r, "receiver_webhook");
            // A server that is not there: the real message box, with why.
            Type(r->ContactEdit(), "http://127.0.0.1:9/ups-alerts");
            r->FormatCombo()->setCurrentIndex(0);
            emit r->FormatCombo()->activated(0);
            EXPECT_EQ(TestBox(r, "receiver_webhook_failed", messages)
                          .rfind("Test Webhook: Send fail\n\n", 0),
                      0u);
            r->ModeCombo()->setCurrentIndex(5);
            emit r->ModeCombo()->activated(5);
            Type(r->UserEdit(), "pager-duty");
            Type(r->ContactEdit(), "/usr/local/bin/page-oncall --team ops");
            Screenshot(r, "receiver_command");
            Type(r->ContactEdit(), "/bin/false");
            EXPECT_NE(TestBox(r, "receiver_command_failed", messages).find("ended with status 1"),
                      std::string::npos);
            r->reject();
        });
        QTest::mouseClick(list->AddButton(), Qt::LeftButton);
        OnNextModal<CReceiverDlg>([&](CReceiverDlg* r) {
            r->ModeCombo()->setCurrentIndex(2);
            emit r->ModeCombo()->activated(2);
            Type(r->UserEdit(), "O'Brien");
            Type(r->ContactEdit(), "obrien@example.org");
            Screenshot(r, "receiver_add");
            QTest::mouseClick(r->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(list->AddButton(), Qt::LeftButton);
        added = list->List()->topLevelItemCount() == 1;
        list->List()->setCurrentItem(list->List()->topLevelItem(0));
        Screenshot(list, "receivers");
        list->findChild<QPushButton*>("close")->click();
    });
    config.ShowWarnUserDlg();
    ASSERT_TRUE(added) << (messages.texts.empty() ? "" : messages.Last());

    // The mains fails: the service's engine warns the new receiver.
    m_sim.Send("mains fail");
    const auto record = ReadRecord(m_mail.path(), 1, 30000);
    EXPECT_NE(Field(record, "To").find("obrien@example.org"), std::string::npos)
        << ReadText(m_home.File("service.out"));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(Field(record, "Subject"), "[" + std::string(host) + "] AC Fail");
    EXPECT_NE(Field(record, "From").find("ups@example.org"), std::string::npos);

    // The event is in the log, which is photographed with its dialogs.
    bool listed = false;
    OnNextModal<CEventLogDlg>([&](CEventLogDlg* log) {
        listed = PumpUntil([&] { return log->List()->model()->rowCount() >= 1; }, 10000);
        QAbstractItemModel* rows = log->List()->model();
        EXPECT_EQ(rows->data(rows->index(0, 3)).toString(), "COM" + QString::number(kCom))
            << "the event names the serial port it was seen over";
        Screenshot(log, "event_log");
        OnNextModal<CEventDeleteDlg>([&](CEventDeleteDlg* del) {
            Screenshot(del, "event_delete");
            del->reject();
        });
        log->findChild<QPushButton*>("delete")->click();
        log->findChild<QPushButton*>("quit")->click();
    });
    config.ShowEventDlg();
    EXPECT_TRUE(listed) << "the mains failure is recorded";

    OnNextModal<CScheduleDlg>([&](CScheduleDlg* schedules) {
        OnNextModal<CScheduleEditDlg>([&](CScheduleEditDlg* edit) {
            edit->TaskCombo()->setCurrentIndex(4);
            emit edit->TaskCombo()->activated(4);
            edit->RepeatCombo()->setCurrentIndex(2);
            emit edit->RepeatCombo()->activated(2);
            Type(edit->WeekEdit(), "135");
            Type(edit->WaitEdit(), "2");
            Type(edit->SleepEdit(), "30");
            Screenshot(edit, "schedule_edit");
            edit->accept();
        });
        schedules->findChild<QPushButton*>("add")->click();
        Screenshot(schedules, "schedules");
        schedules->findChild<QPushButton*>("close")->click();
    });
    config.ShowScheduleDlg();
    EXPECT_TRUE(m_watcher.WaitFor(kItemCmdReloadSchedules, 1, 5000));
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            return ReadText(m_home.File("service.log")).find("get plan record count=1") !=
                   std::string::npos;
        },
        10000))
        << "the service's runner read the task again";
}

// The UPS server set up on the System Setting dialog: other computers may
// monitor this UPS with a code (Base setting), the server listens on both
// loopback addresses with a certificate (UPS server); the service writes the
// keys and opens its server again, which then offers STARTTLS. The remote
// link's TLS, shown once a remote UPS is chosen, is photographed too.
TEST_F(DesktopTest, TheUpsServerSetUpInTheDialogOffersTls) {
    if (!tlsfix::Installed()) {
        GTEST_SKIP() << "openssl or NSS's tools (libnss3-tools) are not installed";
    }
    TempDir certDir{"certs"};
    tlsfix::Certificates certs;
    ASSERT_TRUE(tlsfix::Make(certDir.path(), certs)) << ReadText(certDir.file("tls.log"));
    {
        gwnet::RawClient off(m_serverPort);
        ASSERT_FALSE(off.Connected()) << "no server before the dialog switches it on";
    }
    CGwConfig config;
    gwtest::CMessages messages;
    bool saved = false;
    OnNextModal<CSystemSettingDlg>([&](CSystemSettingDlg* d) {
        QWidget* base = d->Page(SettingTab::kBase);
        d->Tabs()->setCurrentWidget(base);
        QTest::mouseClick(base->findChild<QRadioButton*>("remoteUps"), Qt::LeftButton, {},
                          QPoint(8, 8));
        Tick(base->findChild<QCheckBox*>("remoteTls"), true);
        Type(base->findChild<QLineEdit*>("remoteCaFile"), QString::fromStdString(certs.ca));
        Type(base->findChild<QLineEdit*>("remoteCertName"), "ups.example.org");
        Screenshot(d, "system_base_remote_tls");
        // This computer's own UPS, served to the others.
        QTest::mouseClick(base->findChild<QRadioButton*>("localUps"), Qt::LeftButton, {},
                          QPoint(8, 8));
        Tick(base->findChild<QCheckBox*>("authorization"), true);
        Type(base->findChild<QLineEdit*>("authorizationCode"), "desk-code");
        QWidget* server = d->Page(SettingTab::kNetwork);
        d->Tabs()->setCurrentWidget(server);
        Type(server->findChild<QLineEdit*>("listen"), "127.0.0.1 ::1");
        Type(server->findChild<QLineEdit*>("certFile"), QString::fromStdString(certs.cert));
        Type(server->findChild<QLineEdit*>("keyFile"), QString::fromStdString(certs.key));
        Screenshot(d, "system_ups_server");
        QTest::mouseClick(OkButton(d), Qt::LeftButton);
        saved = d->result() == QDialog::Accepted;
    });
    config.ShowSystemConfigDlg();
    ASSERT_TRUE(saved) << messages.Last();
    const std::string ini = m_home.File("ampwarden.ini");
    EXPECT_TRUE(e2e::Eventually(
        [&] { return OvProfileValue("NETWORK", "certfile", "", ini) == certs.cert; }, 10000))
        << ReadText(ini);
    EXPECT_EQ(OvProfileValue("NETWORK", "listen", "", ini), "127.0.0.1 ::1");
    EXPECT_EQ(OvProfileValue("NETWORK", "keyfile", "", ini), certs.key);
    EXPECT_EQ(OvProfileValue("NETWORK", "remotetls", "", ini), "0")
        << "the remote link's TLS is not sent for a local UPS";
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            gwnet::RawClient client(m_serverPort);
            return client.Connected() && client.Ask("STARTTLS") == "OK STARTTLS";
        },
        20000))
        << ReadText(m_home.File("service.out"));
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    }
    std::unique_ptr<XSession> desktop;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        desktop = std::make_unique<XSession>();
        desktop->Use();
        g_desktop = desktop.get();
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
