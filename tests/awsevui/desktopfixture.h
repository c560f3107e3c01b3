// Pieces of the agent's desktop tests: the desktop of the test binary
// (Xvfb, openbox, trayer, dunst on a private session bus, made by main),
// screenshots for a person to look at, real clicks and keys through the X
// server, the place of the agent's icon in the tray's panel, and how much
// two pictures of the screen differ.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "agentfixture.h"
#include "awsevui/agentstrings.h"
#include "support/xsession.h"

namespace agenttest {

inline XSession* g_desktop = nullptr;

inline QImage Screen(const QRect& area = QRect()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return area.isNull()
               ? screen->grabWindow(0).toImage()
               : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

inline void Save(const QImage& image, const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    image.save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

inline void Screenshot(const char* name) {
    PumpFor(400);  // let the window manager place and paint
    Save(Screen(), name);
}

// A real click through the X server at a widget's centre.
inline void Click(QWidget* w, int button = 1) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    g_desktop->Run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                    std::to_string(button)});
}

// Keys typed on the keyboard, to whichever window has it.
inline void Type(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"xdotool", "key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    g_desktop->Run(args);
}

// The share of pixels that differ between two images of one size.
inline double Difference(const QImage& a, const QImage& b) {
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

// Where the X server shows this program's window that the tray's panel
// docks, once the panel is in its place at the top right corner (empty
// before). Qt's own idea of a docked icon's place lags behind its
// reparenting, and the panel itself is moved after it docks the icon.
inline QRect DockedIconArea() {
    const std::string tree =
        g_desktop->Output({"sh", "-c",
                           "p=$(xdotool search --classname '^panel$' | head -n 1); "
                           "xwininfo -id $p; xwininfo -tree -id $p"});
    const std::string name = "\"" + QCoreApplication::applicationName().toStdString() + "\"";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int panelX = -1, panelWidth = -1;
    std::istringstream lines(tree);
    std::string line;
    // "  0x400006 "name": ("name" "name")  22x30+0+0  +1001+1"
    const std::regex place(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &panelX);
        std::sscanf(line.c_str(), "  Width: %d", &panelWidth);
        if (line.find(name) != std::string::npos && std::regex_search(line, m, place) &&
            panelX + panelWidth == screen.right() + 1) {
            return QRect(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2]));
        }
    }
    return {};
}

// The desktop of a test binary: dunst as it comes, with a font that every
// machine has, and a context menu program that picks the countdown's
// refusal by the label the user reads; a tray when asked. Returns 0 when
// main only lists the tests (then there is no desktop).
inline std::unique_ptr<XSession> StartDesktop(int argc, char** argv,
                                              std::unique_ptr<TempDir>& config, bool tray) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return nullptr;
        }
    }
    config = std::make_unique<TempDir>("xdg");
    std::filesystem::create_directories(config->file("dunst"));
    QString label = QString::fromUtf8(AgentText(kStrAgentDoNotShutdown)).remove('&');
    WriteText(config->file("pick"), "#!/bin/sh\nexec grep -m 1 -F '" + label.toStdString() + "'\n");
    chmod(config->file("pick").c_str(), 0755);
    WriteText(config->file("dunst/dunstrc"),
              "[global]\n    font = Monospace 9\n    dmenu = " + config->file("pick") + "\n");
    setenv("XDG_CONFIG_HOME", config->path().c_str(), 1);
    XSession::Options options;
    options.sessionBus = true;
    options.notifications = true;
    options.tray = tray;
    auto desktop = std::make_unique<XSession>(options);
    desktop->Use();
    g_desktop = desktop.get();
    return desktop;
}

}  // namespace agenttest
