// Guards the console as a person meets it: real windows on a desktop of the
// test's own (Xvfb and openbox), the real service program AwService with its
// UPS module on the simulator, real clicks through the X server. The console
// asks to start the service and starts it; it shows the UPS connected; a
// mains failure in the simulator changes the mains picture on the screen;
// the panel is dragged by its body; a second start brings the first
// console's window forward and ends; through the System Setting dialog a
// link test reports "connected" and a changed setting reaches ampwarden.ini
// through the service; the history window opens from the panel. Screenshots
// land in screenshots/ of the build tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstring>
#include <fstream>

#include "consoledlg.h"
#include "consolefixture.h"
#include "contracts/channels.h"
#include "contracts/items.h"
#include "gwcomm/upssimfixture.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/historychartdlg.h"
#include "gwconfig/historyseries.h"
#include "ovapi/profile.h"
#include "ovapi/runmarker.h"
#include "ovdb/ovdb.h"
#include "ovgui/pictureex.h"
#include "singleinstance.h"
#include "support/xsession.h"

namespace {

using consoletest::BuildBinDir;
using consoletest::PumpFor;
using consoletest::PumpUntil;
using P = CStatusPanelModel::Picture;

XSession* g_desktop = nullptr;

QImage Screen(const QRect& area = QRect()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return area.isNull()
               ? screen->grabWindow(0).toImage()
               : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void Save(const QImage& image, const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    image.save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

void Screenshot(const char* name) {
    PumpFor(400);  // let the window manager place and paint
    Save(Screen(), name);
}

// Where a point of a widget is on the screen: its window's place (which the
// window manager gave it) plus the point's place in the window. A frameless
// window's mapToGlobal may still count from where it was first put.
QPoint OnScreen(QWidget* w, QPoint at) {
    QWidget* window = w->window();
    return window->geometry().topLeft() + w->mapTo(window, at);
}

// A real click through the X server at a widget's centre (or a point in it).
void Click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    const QPoint global = OnScreen(w, at.x() < 0 ? w->rect().center() : at);
    g_desktop->Run({"xdotool", "mousemove", std::to_string(global.x()), std::to_string(global.y()),
                    "click", "1"});
}

// The share of pixels that differ between two images of one size.
double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 1.0;
    }
    long long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

// A visible top-level window of this process whose title or (for a box)
// text holds text.
template <typename T = QWidget>
T* Showing(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* t = qobject_cast<T*>(w);
        if (t == nullptr || !w->isVisible()) {
            continue;
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        if (w->windowTitle().contains(text) || (box != nullptr && box->text().contains(text))) {
            return t;
        }
    }
    return nullptr;
}

QAbstractButton* OkOf(QMessageBox* box) {
    return box->button(QMessageBox::Ok);
}

// Steps run one after another on a timer of the GUI thread, so that they go
// on inside the modal runs of the dialogs they open: a step returns true
// once it is done. Past its time the script closes every modal window, so
// that a box nobody expected cannot hold the test in its modal run; the
// texts of such boxes are kept.
class Script {
public:
    Script(std::vector<std::function<bool()>> steps, int timeoutMs = 90000)
        : m_steps(std::move(steps)) {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, timeoutMs] {
            if (m_clock.elapsed() > timeoutMs) {
                m_timedOut = true;
                m_timer.stop();
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                        m_unexpected.push_back(box->text().toStdString());
                    }
                    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                        dialog->reject();
                    } else {
                        modal->close();
                    }
                    QCoreApplication::processEvents();
                }
                return;
            }
            if (m_next < m_steps.size() && m_steps[m_next]()) {
                ++m_next;
            }
        });
        m_timer.start(100);
    }
    bool Done() const { return m_next == m_steps.size(); }
    bool Over() const { return Done() || m_timedOut; }
    std::string Report() const {
        std::string text = "stopped at step " + std::to_string(m_next);
        for (const std::string& box : m_unexpected) {
            text += "; a box said: " + box;
        }
        return text;
    }

private:
    std::vector<std::function<bool()>> m_steps;
    std::size_t m_next = 0;
    bool m_timedOut = false;
    std::vector<std::string> m_unexpected;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_desktop, nullptr);
        ASSERT_TRUE(g_desktop->ok());
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        for (const char* program : {kServiceName, "Powerdown"}) {
            std::filesystem::create_symlink(BuildBinDir() + program, m_home.file(program));
        }
        m_home.Settings("[PORTS]\nCOM9=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=9\n[SETING]\nCOM=1\n[WARNING]\nscantime=1\n"
                        "iswindow=0\nissound=0\n[CRISIS]\nisacfaildelay=0\nisoverload=0\n");
        setenv("AMPWARDEN_POWER_BACKEND", ("record:" + m_home.file("power.txt")).c_str(), 1);
        CGwConfigLibrary::SetProgressStepMs(100);
    }
    void TearDown() override {
        m_console.reset();
        StopService();
    }
    // The service as its own program, as the machine would run it.
    void StartService() {
        const std::string log = m_home.file("service.out");
        m_servicePid = XSession::Spawn({m_home.file(kServiceName)}, {});
        ASSERT_GT(m_servicePid, 0);
        ASSERT_TRUE(PumpUntil([] { return CRunMarker::Exists(kServiceMarker); }, 20000));
    }
    // Whoever started it: its marker's pid file names it.
    void StopService() {
        pid_t pid = m_servicePid;
        if (pid <= 0) {
            std::ifstream in(
                CRunMarker::PathFor(kServiceMarker)
                    .replace(CRunMarker::PathFor(kServiceMarker).size() - 4, 4, "pid"));
            in >> pid;
        }
        if (pid > 0) {
            kill(pid, SIGCONT);  // a test may have left it stopped
            kill(pid, SIGTERM);
            PumpUntil([] { return !CRunMarker::Exists(kServiceMarker); }, 30000);
            if (m_servicePid > 0) {
                waitpid(m_servicePid, nullptr, 0);
            }
        }
    }
    CConsoleDlg& OpenConsole() {
        m_single = std::make_unique<CSingleInstance>();
        EXPECT_EQ(m_single->Take(), CSingleInstance::Claim::kFirst);
        m_console = std::make_unique<CConsoleDlg>();
        m_single->Listen([this] { m_console->Raise(); });
        return *m_console;
    }
    bool Shows(CConsoleDlg& console) {
        console.show();
        const bool shown = PumpUntil(
            [&] {
                return console.isVisible() &&
                       console.PictureCaption(P::kConnection)->text() == "Connected";
            },
            20000);
        PumpFor(500);  // placed by the window manager
        return shown;
    }

    upssim::Simulator m_sim;
    consoletest::ConsoleHome m_home;
    pid_t m_servicePid = -1;
    std::unique_ptr<CSingleInstance> m_single;
    std::unique_ptr<CConsoleDlg> m_console;
};

TEST_F(DesktopTest, TheConsoleStartsTheServiceAndFollowsTheMainsOnTheScreen) {
    CConsoleDlg& console = OpenConsole();
    std::string question;
    int tries = 0;
    // OK is clicked again should a click come before the box was placed.
    Script answer({[&] {
        QMessageBox* box = Showing<QMessageBox>("The service is not running");
        if (box == nullptr) {
            return !question.empty();
        }
        if (question.empty()) {
            question = box->text().toStdString();
            PumpFor(300);
            Save(Screen(), "desktop_start_question");
        }
        if (tries++ % 20 == 0) {
            Click(OkOf(box));
        }
        return false;
    }});
    ASSERT_TRUE(console.Initialise());
    EXPECT_EQ(question, "The service is not running, start it?");
    EXPECT_TRUE(CRunMarker::Exists(kServiceMarker));
    ASSERT_TRUE(Shows(console));
    Screenshot("desktop_panel");

    // The mains picture's place on the screen, before and after a failure.
    QWidget* mains = console.Picture(P::kMains);
    const QRect area(OnScreen(mains, QPoint(0, 0)), mains->size());
    PumpFor(300);
    const QImage before = Screen(area);
    m_sim.Send("mains fail");
    ASSERT_TRUE(PumpUntil(
        [&] { return console.PictureCaption(P::kMains)->text() == "Mains failed"; }, 20000));
    PumpFor(300);
    const QImage after = Screen(area);
    Save(before, "desktop_mains_normal");
    Save(after, "desktop_mains_failed");
    EXPECT_GT(Difference(before, after), 0.05);
    Screenshot("desktop_panel_mains_failed");

    // The panel has no title bar: it is dragged by its body, here a spot of
    // its background between the link label and the buttons.
    const QPoint from = OnScreen(&console, QPoint(450, 255));
    const QPoint placed = console.geometry().topLeft();
    auto mouse = [&](const char* what, QPoint at) {
        g_desktop->Run(
            {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), what, "1"});
        PumpFor(300);
    };
    mouse("mousedown", from);
    for (int step = 1; step <= 4; ++step) {
        g_desktop->Run({"xdotool", "mousemove", std::to_string(from.x() + 20 * step),
                        std::to_string(from.y() + 10 * step)});
        PumpFor(100);
    }
    mouse("mouseup", from + QPoint(80, 40));
    EXPECT_TRUE(PumpUntil([&] {
        const QPoint moved = console.geometry().topLeft() - placed;
        return moved.x() > 40 && moved.y() > 20;
    })) << "the panel stayed at "
        << placed.x() << "," << placed.y();

    // A second start brings this window forward and ends.
    g_desktop->Run({"xdotool", "windowminimize", std::to_string(console.winId())});
    ASSERT_TRUE(PumpUntil([&] { return console.isMinimized(); }));
    pid_t second = XSession::Spawn({BuildBinDir() + kConsoleProgram}, g_desktop->Env());
    ASSERT_GT(second, 0);
    int status = -1;
    ASSERT_TRUE(PumpUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, 20000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(PumpUntil([&] { return !console.isMinimized() && console.isVisible(); }));
    EXPECT_EQ(QApplication::topLevelWidgets().count(QApplication::activeWindow()), 1);
}

TEST_F(DesktopTest, TheSystemSettingDialogTestsTheLinkAndItsSettingReachesTheSettingsFile) {
    StartService();
    CConsoleDlg& console = OpenConsole();
    ASSERT_TRUE(console.Initialise());
    ASSERT_TRUE(Shows(console));

    std::string testAnswer;
    QWidget* dialog = nullptr;
    auto tab = [&](int index) {
        QTabWidget* tabs = dialog->findChild<QTabWidget*>("tabs");
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
    };
    const char* pages[] = {"desktop_page_base", "desktop_page_shutdown", "desktop_page_crisis",
                           "desktop_page_history"};
    int page = 0;
    int waited = 0;
    int tries = 0;
    Script script({
        // Clicked again should the first click come before the window was placed.
        [&] {
            if ((dialog = Showing("System Setting")) != nullptr) {
                return true;
            }
            if (waited++ % 30 == 0) {
                Click(console.CommandButton(1002));
            }
            return false;
        },
        [&] {
            Save(Screen(), pages[0]);
            Click(dialog->findChild<QPushButton*>("testing"));
            return true;
        },
        // The progress once it has moved, before the answer covers it.
        [&] {
            if (QWidget* progress = Showing("Searching UPS")) {
                auto* bar = progress->findChild<QProgressBar*>("progress");
                if (bar == nullptr || bar->value() < 3) {
                    return false;
                }
                Save(Screen(), "desktop_link_test_progress");
                return true;
            }
            return Showing<QMessageBox>("This UPS is now") != nullptr;
        },
        [&] {
            QMessageBox* box = Showing<QMessageBox>("This UPS is now");
            if (box == nullptr) {
                return false;
            }
            testAnswer = box->text().toStdString();
            Save(Screen(), "desktop_link_test_answer");
            Click(OkOf(box));
            return true;
        },
        [&] { return Showing<QMessageBox>("This UPS is now") == nullptr; },
        // Each page once, for a person to look at; a click that came too
        // early is made again.
        [&] {
            QTabWidget* tabs = dialog->findChild<QTabWidget*>("tabs");
            if (tabs->currentIndex() != page) {
                if (tries++ % 20 == 0) {
                    tab(page);
                }
                return false;
            }
            PumpFor(200);
            Save(Screen(), pages[page]);
            tries = 0;
            return ++page == 4;
        },
        [&] {
            QTabWidget* tabs = dialog->findChild<QTabWidget*>("tabs");
            if (tabs->currentIndex() != 1) {
                if (tries++ % 20 == 0) {
                    tab(1);
                }
                return false;
            }
            tries = 0;
            return true;
        },
        [&] {
            auto* save = dialog->findChild<QCheckBox*>("saveFiles");
            if (save->isChecked()) {
                return true;
            }
            // On its box: a stretched check box takes clicks on its box and text only.
            if (tries++ % 20 == 0) {
                Click(save, QPoint(8, save->height() / 2));
            }
            return false;
        },
        [&] {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            Click(buttons->button(QDialogButtonBox::Ok));
            return true;
        },
        [&] { return Showing("System Setting") == nullptr; },
    });
    ASSERT_TRUE(PumpUntil([&] { return script.Over(); }, 120000));
    ASSERT_TRUE(script.Done()) << script.Report();
    EXPECT_EQ(testAnswer, "This UPS is now connected!");
    const std::string ini = m_home.file("ampwarden.ini");
    EXPECT_TRUE(PumpUntil([&] { return OvProfileValue("POWER", "Issavefile", "", ini) == "1"; }));
}

TEST_F(DesktopTest, TheHistoryWindowOpensFromThePanel) {
    {
        COvDB db;
        ASSERT_EQ(db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                              m_home.file("gridwarden.mdb"))
                                 .c_str()),
                  1);
        const long long now = CHistoryChartDlg::LocalNow();
        ASSERT_EQ(db.ExecuteSQL("BEGIN"), 1);
        for (long long t = now - 86400; t <= now; t += 300) {
            const bool outage = t > now - 6 * 3600 && t < now - 5 * 3600;
            const std::string sql =
                "insert into T_History(H_date,H_srdy,H_scdy,H_scfz,H_dcrl) values(#" +
                CHistorySeries::DateText(t) + "#," + (outage ? "0" : "231") + ",230," +
                std::to_string(25 + (t / 300) % 7) + "," + (outage ? "72" : "100") + ")";
            ASSERT_EQ(db.ExecuteSQL(sql.c_str()), 1);
        }
        ASSERT_EQ(db.ExecuteSQL("COMMIT"), 1);
        const std::string event =
            "insert into T_Event(et_id,e_ip,e_date,e_memo) values(1058,"
            "'127.0.0.1',#" +
            CHistorySeries::DateText(now - 6 * 3600 + 60) + "#,'')";
        ASSERT_EQ(db.ExecuteSQL(event.c_str()), 1);
    }
    StartService();
    CConsoleDlg& console = OpenConsole();
    ASSERT_TRUE(console.Initialise());
    ASSERT_TRUE(Shows(console));
    bool seen = false;
    int waited = 0;
    Script script({
        [&] {
            QWidget* history = Showing("History");
            if (history == nullptr) {
                if (waited++ % 30 == 0) {
                    Click(console.CommandButton(1018));
                }
                return false;
            }
            PumpFor(300);
            Save(Screen(), "desktop_history");
            seen = true;
            history->close();
            return true;
        },
    });
    ASSERT_TRUE(PumpUntil([&] { return script.Over(); }, 120000));
    ASSERT_TRUE(script.Done()) << script.Report();
    EXPECT_TRUE(seen);
}

// The panel tells what NUT's ups.status would (here an overload and the
// boost of low mains), counts the last status from the last reading, and
// notices a service killed with SIGKILL within seconds: disconnected, with
// the reason, and the start question, whose OK starts the service again;
// the service started again is not taken for connected (nor the killed
// one's overload for the UPS's) before it has read the UPS.
TEST_F(DesktopTest, TheConditionsShowAndAKilledServiceIsNoticedAndStartedAgain) {
    StartService();
    CConsoleDlg& console = OpenConsole();
    ASSERT_TRUE(console.Initialise());
    ASSERT_TRUE(Shows(console));
    m_sim.Send("overload on");
    m_sim.Send("boost on");
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QString text = console.ConditionsLabel()->toolTip();
            return text.contains("Overload") && text.contains("Boost");
        },
        20000))
        << console.ConditionsLabel()->toolTip().toStdString();
    PumpFor(3000);  // nothing changes: the readings go on
    // Counted from the last reading, not from the last change: the next
    // reading (however late on a loaded machine) brings it back to 0 s.
    EXPECT_TRUE(
        PumpUntil([&] { return console.ValueLabel(6)->text() == "Last status: 0 s ago"; }, 10000))
        << console.ValueLabel(6)->text().toStdString();
    Screenshot("desktop_panel_conditions");

    consoletest::Boxes boxes;  // the start question, answered OK
    ASSERT_EQ(kill(m_servicePid, SIGKILL), 0);
    waitpid(m_servicePid, nullptr, 0);
    m_servicePid = -1;
    // The killed service's overload and boost stay in the channel; the UPS
    // ends both and does not answer the service started again, at first.
    m_sim.Send("overload off");
    m_sim.Send("boost off");
    m_sim.Send("unplug");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(PumpUntil(
        [&] { return console.PictureCaption(P::kConnection)->text() == "Disconnected"; }, 5000));
    EXPECT_LE(clock.elapsed(), 5000);
    EXPECT_EQ(console.ConditionsLabel()->toolTip().toStdString(),
              "The monitoring service is not running");
    Screenshot("desktop_panel_service_killed");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
    EXPECT_EQ(boxes.Texts().front(), "The service is not running, start it?");
    ASSERT_TRUE(PumpUntil([] { return CRunMarker::Exists(kServiceMarker); }, 20000))
        << "started again";
    // Never connected before the new service has read the UPS: the channel
    // still holds the killed one's last state.
    std::string shown;
    auto watch = [&] {
        if (console.PictureCaption(P::kConnection)->text() == "Connected" ||
            console.ConditionsLabel()->toolTip().contains("Overload")) {
            shown = console.ConditionsLabel()->toolTip().toStdString();
        }
    };
    EXPECT_TRUE(PumpUntil(
        [&] {
            watch();
            return console.ConditionsLabel()->toolTip() == "The UPS does not answer";
        },
        30000))
        << console.ConditionsLabel()->toolTip().toStdString();
    EXPECT_EQ(shown, "") << "the killed service's state shown as the UPS's";
    m_sim.Send("replug");
    EXPECT_TRUE(PumpUntil(
        [&] { return console.PictureCaption(P::kConnection)->text() == "Connected"; }, 30000));
    EXPECT_TRUE(console.ConditionsLabel()->toolTip().isEmpty())
        << console.ConditionsLabel()->toolTip().toStdString();
    EXPECT_FALSE(console.StartServiceButton()->isVisible());
    Screenshot("desktop_panel_service_back");
}

// A service that hangs (here stopped with SIGSTOP) keeps its marker held:
// its heartbeat's silence turns the panel disconnected within 7 s, with the
// reason, and nothing offers to start it (a second service could not);
// going on, it is connected again.
TEST_F(DesktopTest, AHungServiceIsNoticedAndConnectedAgainWhenItGoesOn) {
    StartService();
    CConsoleDlg& console = OpenConsole();
    ASSERT_TRUE(console.Initialise());
    ASSERT_TRUE(Shows(console));
    consoletest::Boxes boxes;
    ASSERT_EQ(kill(m_servicePid, SIGSTOP), 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return console.ConditionsLabel()->toolTip() == "The monitoring service does not answer";
        },
        7000))
        << console.ConditionsLabel()->toolTip().toStdString();
    EXPECT_EQ(console.PictureCaption(P::kConnection)->text().toStdString(), "Disconnected");
    EXPECT_TRUE(CRunMarker::Exists(kServiceMarker));
    PumpFor(2000);
    Screenshot("desktop_panel_service_hung");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    EXPECT_FALSE(console.StartServiceButton()->isVisible());

    ASSERT_EQ(kill(m_servicePid, SIGCONT), 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return console.PictureCaption(P::kConnection)->text() == "Connected" &&
                   console.ConditionsLabel()->toolTip().isEmpty();
        },
        15000))
        << console.ConditionsLabel()->toolTip().toStdString();
    Screenshot("desktop_panel_service_answers_again");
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
    // Its boxes are captioned as the console's own are.
    QApplication::setApplicationName(QStringLiteral("Ampwarden"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
