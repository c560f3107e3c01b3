// Guards the console's panel on real widgets (offscreen) and the real
// channel: the pictures follow the status items (and a missing picture
// stays empty without a message), the link label and the live values
// follow the settings and measurements, the service's quit closes the
// window that any button opened and then the console, search results reach
// the open search window once each, a missing port is reported once
// however often it is, and the commands: About, Quit, and Esc that closes
// nothing; Help and the service's item 779 open the manual with the
// desktop's opener, Show Document starts the list of saved documents, and
// a missing one is said; the buttons and pictures speak the chosen
// language. A screenshot of the panel lands in screenshots/.
#include "consoledlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include "consolefixture.h"
#include "contracts/items.h"
#include "gwcomm/upssimfixture.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/searchresultdlg.h"
#include "gwconfig/systemsettingdlg.h"
#include "ovapi/runmarker.h"
#include "ovgui/pictureex.h"
#include "ovtranslate/translate.h"

namespace {

using consoletest::PumpFor;
using consoletest::PumpUntil;
using P = CStatusPanelModel::Picture;

constexpr int kCmdSystemSetting = 1002;
constexpr int kCmdAbout = 1003;
constexpr int kCmdQuit = 1004;
constexpr int kCmdWarnReceiver = 1005;
constexpr int kCmdWarnParam = 1006;
constexpr int kCmdShowDocument = 1007;
constexpr int kCmdHelp = 1008;
constexpr int kCmdHistory = 1018;
constexpr int kCmdEventLog = 1019;

void Screenshot(QWidget* w, const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    w->grab().save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

QWidget* Visible(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) {
            return w;
        }
    }
    return nullptr;
}

class ConsoleDlgTest : public ::testing::Test {
protected:
    explicit ConsoleDlgTest(bool artwork = true) : m_home(artwork) {}
    void SetUp() override {
        ASSERT_EQ(m_service.Create(kServiceMarker), 1);
        ASSERT_TRUE(m_peer.Join(kMainChannelName));
    }
    // The console as the service would meet it, with the settings published.
    std::unique_ptr<CConsoleDlg> Open(const char* settings = "1025=3 1026=9") {
        COvfDataGroup published;
        for (auto [id, value] : Ints(settings)) {
            published.Add(value, id);
        }
        EXPECT_EQ(m_peer.SendMsg(published, 0), 1);
        CConsoleDlg::Options options;
        options.channel = kMainChannelName;
        options.hooks = ConsoleServiceLinkHooks();
        options.hooks.ask = [](const std::string&) { return true; };
        options.hooks.agentRuns = [] { return true; };
        options.hooks.accessProblem = [] { return std::string(); };
        options.linkChangeDelayMs = 50;
        auto console = std::make_unique<CConsoleDlg>(options);
        EXPECT_TRUE(console->Initialise());
        console->show();
        return console;
    }
    static std::vector<std::pair<UINT, int>> Ints(const std::string& text) {
        std::vector<std::pair<UINT, int>> items;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t eq = text.find('=', i);
            std::size_t end = text.find(' ', eq);
            if (end == std::string::npos) {
                end = text.size();
            }
            items.emplace_back(std::stoul(text.substr(i, eq - i)),
                               std::stoi(text.substr(eq + 1, end - eq - 1)));
            i = end + 1;
        }
        return items;
    }
    void Send(const COvfData& item) {
        COvfDataGroup group;
        group.Add(item);
        ASSERT_EQ(m_peer.SendMsg(group, 0), 1);
    }
    void Send(UINT id, int value) {
        COvfData item;
        item.m_nID = id;
        item.Set_int(value);
        Send(item);
    }

    consoletest::ConsoleHome m_home;
    consoletest::Boxes m_boxes;
    CRunMarker m_service;
    upssim::Peer m_peer;
};

TEST_F(ConsoleDlgTest, ThePicturesFollowTheStatusItems) {
    auto console = Open();
    Send(kItemDisconnected, 0);
    ASSERT_TRUE(PumpUntil([&] { return console->Model().CachedConnection() == 0; }));
    EXPECT_TRUE(console->Picture(P::kConnection)->IsLoaded());
    EXPECT_EQ(console->PictureCaption(P::kMains)->text().toStdString(), "Mains normal");
    Send(kItemMainsFailed, 1);
    ASSERT_TRUE(PumpUntil([&] { return console->Model().File(P::kMains) == kPictureMainsFailed; }));
    EXPECT_TRUE(console->Picture(P::kMains)->IsLoaded());
    EXPECT_GT(console->Picture(P::kMains)->FrameCount(), 1);  // it blinks
    EXPECT_EQ(console->PictureCaption(P::kMains)->text().toStdString(), "Mains failed");
    Send(kItemBatteryLow, 1);
    ASSERT_TRUE(
        PumpUntil([&] { return console->PictureCaption(P::kBattery)->text() == "Battery low"; }));
    COvfData volts;
    volts.m_nID = kItemInputVoltage;
    volts.Set_float(0);
    Send(volts);
    ASSERT_TRUE(PumpUntil([&] { return console->ValueLabel(0)->text() == "0.0 V"; }));
    Send(kItemDisconnected, 1);
    ASSERT_TRUE(PumpUntil([&] { return console->Model().CachedConnection() == 1; }));
    EXPECT_EQ(console->PictureCaption(P::kConnection)->text().toStdString(), "Disconnected");
    Screenshot(console.get(), "panel_offscreen");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ConsoleDlgTest, TheLinkLabelFollowsTheSettingsOnceTheServiceReopenedIt) {
    auto console = Open("1025=3 1026=301");
    EXPECT_EQ(console->LinkLabel()->text().toStdString(), "Local:USB");
    COvfDataGroup change;
    change.Add(2, kItemLink);
    change.Add("192.168.0.5", kItemIp);
    ASSERT_EQ(m_peer.SendMsg(change, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return console->LinkLabel()->text() == "Remote:192.168.0.5"; }));
}

TEST_F(ConsoleDlgTest, TheServicesQuitClosesAnOpenDialogAndThenTheConsole) {
    // Each window that a button of the panel opens.
    const std::pair<int, const char*> windows[] = {
        {kCmdSystemSetting, "System Setting"},
        {kCmdWarnReceiver, "Warning Receiver"},
        {kCmdWarnParam, "Warn parameter setting"},
        {kCmdEventLog, "History Event Log"},
        {kCmdHistory, "History"},
    };
    for (const auto& [command, title] : windows) {
        SCOPED_TRACE(title);
        auto console = Open();
        bool dialogSeen = false;
        QTimer::singleShot(0, console.get(), [&] {
            // Runs inside the dialog's own modal run.
            QTimer::singleShot(100, [&] {
                dialogSeen = Visible(title) != nullptr;
                Send(kItemCmdQuit, 1);
            });
            console->Command(command);
        });
        ASSERT_TRUE(PumpUntil([&] { return dialogSeen && !console->isVisible(); }));
        EXPECT_EQ(Visible(title), nullptr);
        consoletest::AfterQuit();
    }
}

TEST_F(ConsoleDlgTest, SearchResultsReachTheOpenSearchWindowOnceEach) {
    auto console = Open();
    CSearchModeModel mode;
    std::string message;
    ASSERT_TRUE(mode.Accept(&message));
    CSearchResultDlg results(mode, console.get());
    results.show();
    COvfDataGroup found;
    found.Add("127.0.0.9", kItemSearchResult);
    found.Add(2130706441, kItemSearchResult);  // a number is no address
    ASSERT_EQ(m_peer.SendMsg(found, 0), 1);
    ASSERT_EQ(m_peer.SendMsg(found, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return results.List()->topLevelItemCount() == 1; }));
    PumpFor(200);
    EXPECT_EQ(results.List()->topLevelItemCount(), 1);
    EXPECT_EQ(results.List()->topLevelItem(0)->text(0).toStdString(), "127.0.0.9");
}

TEST_F(ConsoleDlgTest, AMissingPortIsReportedInOneBox) {
    auto console = Open();
    Send(kItemPortUnavailable, 1);
    Send(kItemPortUnavailable, 1);
    auto boxes = [&] {
        int n = 0;
        for (QMessageBox* box : console->findChildren<QMessageBox*>()) {
            n += box->isVisible() && box->text() == "This port is in use or not exist !";
        }
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return boxes() == 1; }));
    PumpFor(200);
    EXPECT_EQ(boxes(), 1);
}

TEST_F(ConsoleDlgTest, AboutOpensEscClosesNothingQuitCloses) {
    auto console = Open();
    bool about = false;
    QTimer::singleShot(0, console.get(), [&] {
        QTimer::singleShot(100, [&] {
            if (QWidget* box = Visible("About Ampwarden")) {
                about = true;
                box->close();
            }
        });
        console->Command(kCmdAbout);
    });
    ASSERT_TRUE(PumpUntil([&] { return about; }));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(console.get(), &esc);
    console->reject();
    EXPECT_TRUE(console->isVisible());
    console->Command(kCmdQuit);
    EXPECT_FALSE(console->isVisible());
}

TEST_F(ConsoleDlgTest, HelpAndTheServicesHelpItemOpenTheManualShowDocumentStartsTheList) {
    // Stand-ins: an opener first on PATH and the document list in the
    // program directory, each noting what it was asked.
    TempDir bin("bin");
    WriteText(bin.file("xdg-open"), "#!/bin/sh\necho \"$@\" >> " + bin.file("opened") + "\n");
    chmod(bin.file("xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
    ASSERT_EQ(mkdir(m_home.file("help").c_str(), 0755), 0);
    WriteText(m_home.file("help/index.html"), "<html></html>");
    auto console = Open();
    const std::string manual = m_home.file("help/index.html") + "\n";
    auto opened = [&](const std::string& expected) {
        return PumpUntil([&] { return ReadText(bin.file("opened")) == expected; });
    };

    console->Command(kCmdHelp);
    EXPECT_TRUE(opened(manual));
    Send(kItemHelpChosen, 1);
    EXPECT_TRUE(opened(manual + manual));

    auto box = [&](const std::string& part) {
        for (QMessageBox* b : console->findChildren<QMessageBox*>()) {
            if (b->isVisible() && b->text().toStdString().find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    console->Command(kCmdShowDocument);
    PumpFor(200);
    EXPECT_TRUE(box("Can't open appinfo"));
    WriteText(m_home.file("appinfo"), "#!/bin/sh\necho \"$@\" > " + bin.file("listed") + "\n");
    chmod(m_home.file("appinfo").c_str(), 0755);
    console->Command(kCmdShowDocument);
    // Asked for: the list whatever the logon rule would say.
    EXPECT_TRUE(PumpUntil([&] { return ReadText(bin.file("listed")) == "--show\n"; }));
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(box("help/index.html"));
}

TEST_F(ConsoleDlgTest, TheButtonsAndPicturesSpeakTheChosenLanguage) {
    // The captions as read, without the access key's mark.
    auto text = [](CConsoleDlg& console, int id) {
        return qobject_cast<QAbstractButton*>(console.CommandButton(id))
            ->text()
            .remove('&')
            .toStdString();
    };
    {
        // English captions too wide for a line are broken at a blank.
        auto console = Open();
        EXPECT_EQ(text(*console, kCmdSystemSetting), "System\nSetting");
        EXPECT_EQ(text(*console, kCmdWarnParam), "Warning\nParam Setting");
        EXPECT_EQ(text(*console, kCmdHelp), "Help");
    }
    WriteText(m_home.file("Test.lng"),
              "|System Setting| |Systemeinstellungen|\n"
              "|Warning Param Setting| |Einstellungen der Warnungen|\n"
              "|Connected| |Verbunden|\n");
    ASSERT_EQ(SetLocalLang("Test", 0), 1);
    auto console = Open();
    EXPECT_EQ(text(*console, kCmdSystemSetting), "Systemeinstellungen");
    const std::string broken = text(*console, kCmdWarnParam);
    EXPECT_EQ(std::count(broken.begin(), broken.end(), '\n'), 1) << broken;
    EXPECT_EQ(QString::fromStdString(broken).replace('\n', ' ').toStdString(),
              "Einstellungen der Warnungen");
    EXPECT_EQ(console->PictureCaption(P::kConnection)->text().toStdString(), "Verbunden");
    SetLocalLang("English", 0);
}

class ConsoleWithoutArtwork : public ConsoleDlgTest {
protected:
    ConsoleWithoutArtwork() : ConsoleDlgTest(false) {}
};

TEST_F(ConsoleWithoutArtwork, AMissingPictureLeavesItsPlaceEmptyWithoutAMessage) {
    auto console = Open();
    Send(kItemMainsFailed, 1);
    ASSERT_TRUE(PumpUntil([&] { return console->Model().File(P::kMains) == kPictureMainsFailed; }));
    EXPECT_FALSE(console->Picture(P::kMains)->IsLoaded());
    EXPECT_FALSE(console->Picture(P::kConnection)->IsLoaded());
    EXPECT_EQ(console->PictureCaption(P::kMains)->text().toStdString(), "Mains failed");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
