// The closing run.
#include "ovclose/ovcloser.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "ovapi/processpath.h"
#include "ovapi/runmarker.h"
#include "ovapi/watch.h"
#include "ovclose/closeapp.h"
#include "ovclose/closereport.h"
#include "ovclose/windowtext.h"
#include "ovclose/x11keyboard.h"

namespace {

const char* const kReportName = "CLOSEAPP.ini";

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Toolkits name their file dialogs in the window role (GTK:
// "GtkFileChooserDialog").
bool IsFileDialogRole(const std::string& role) {
    return role.find("FileChooser") != std::string::npos ||
           role.find("FileDialog") != std::string::npos;
}

}  // namespace

COvCloser::COvCloser() : m_now([] { return std::time(nullptr); }) {}

COvCloser::~COvCloser() = default;

const char* COvCloser::MarkerName() {
    return "Global\\OvCloseApp";
}

int COvCloser::Run() {
    CRunMarker marker;
    if (marker.Create(MarkerName()) != 1) {
        WatchLine(kCloseModule, kWatchWarning,
                  "another run of the closer is under way: this one changes nothing\n");
        return 0;
    }
    CCloseReport report(m_reportPath.empty() ? ProgramFile(kReportName) : m_reportPath);
    m_report = &report;
    m_pending.clear();
    report.Begin();

    if (!m_desktop.Open(m_displayName)) {
        WatchLine(kCloseModule, kWatchProgress,
                  "no X display to close applications on (DISPLAY=%s): nothing to do\n",
                  m_displayName.empty() ? (getenv("DISPLAY") ? getenv("DISPLAY") : "")
                                        : m_displayName.c_str());
        report.Finish();
        m_report = nullptr;
        return 1;
    }
    if (!m_folder) {
        m_folder = CDocumentFolder::ForSessionUser();
    }
    if (m_folder->Prepare() != 1) {
        WatchLine(kCloseModule, kWatchError,
                  "no document folder: save dialogs are answered without a path\n");
    }
    CX11Keyboard keyboard(m_desktop.Display());
    m_keyboard = &keyboard;
    if (!keyboard.Available()) {
        WatchLine(kCloseModule, kWatchError,
                  "the display has no XTEST extension: questions cannot be answered\n");
    }

    // The titles as listed, before any window is touched.
    std::vector<XWindowId> windows = m_desktop.ApplicationWindows();
    if (windows.size() > static_cast<size_t>(kMostWindows)) {
        windows.resize(kMostWindows);
    }
    std::vector<std::string> titles;
    for (XWindowId window : windows) {
        titles.push_back(CutUtf8(m_desktop.Title(window), kListedTitleBytes));
    }
    WatchLine(kCloseModule, kWatchProgress, "%zu application windows to close\n", windows.size());
    if (m_afterListing) {
        m_afterListing(windows);
    }
    for (size_t i = 0; i < windows.size() && !m_desktop.Lost(); ++i) {
        if (titles[i].empty() || !m_desktop.Exists(windows[i])) {
            continue;
        }
        CloseApplication(windows[i], titles[i]);
    }
    // A document that took longer to write than its wait still counts.
    for (const Pending& pending : m_pending) {
        if (FileExists(pending.path)) {
            report.AddDocument(pending.name, pending.title, pending.path);
        }
    }
    report.Finish();
    m_desktop.Close();
    m_keyboard = nullptr;
    m_report = nullptr;
    WatchLine(kCloseModule, kWatchProgress, "closing finished: %d applications\n",
              report.ApplicationCount());
    return 1;
}

void COvCloser::CloseApplication(XWindowId window, const std::string& title) {
    BringToFront(window);
    std::string name = CutUtf8(m_desktop.Title(window), kApplicationNameBytes);
    if (name.empty()) {
        name = title;
    }
    m_report->NoteApplication(name, title);
    WatchLine(kCloseModule, kWatchProgress, "closing \"%s\" (0x%lx)\n", name.c_str(), window);
    m_desktop.RequestClose(window);
    AnswerQuestions(window, name, title);
}

void COvCloser::AnswerQuestions(XWindowId window, const std::string& name,
                                const std::string& title) {
    int passes = 0;
    bool questionAnswered = false;  // the next new pop-up is the save dialog
    std::set<XWindowId> answered;
    while (!m_desktop.Lost() && m_desktop.Exists(window)) {
        XWindowId popup =
            WaitForPopup(window, questionAnswered ? m_timing.saveDialogMs : m_timing.answerMs);
        if (popup == 0) {
            break;  // closed, or neither closes nor asks: left as it is
        }
        ++passes;
        const bool saveDialog = IsFileDialogRole(m_desktop.Role(popup)) ||
                                (questionAnswered && answered.count(popup) == 0);
        if (saveDialog) {
            SaveDocument(window, popup, name, title);
            questionAnswered = false;
        } else {
            Answer(popup);
            answered.insert(popup);
            questionAnswered = true;
        }
        if (passes >= kMostPasses && m_desktop.Exists(window)) {
            WatchLine(kCloseModule, kWatchWarning,
                      "\"%s\" still asks after %d passes: its client is ended\n", name.c_str(),
                      passes);
            m_desktop.Kill(window);
            WaitUntil([&] { return !m_desktop.Exists(window); }, m_timing.killWaitMs);
            break;
        }
    }
}

void COvCloser::SaveDocument(XWindowId window, XWindowId popup, const std::string& name,
                             const std::string& title) {
    std::string path = m_folder ? m_folder->NextDocumentPath(m_now()) : std::string();
    if (!path.empty() && BringToFront(popup)) {
        m_keyboard->SelectAll();
        m_keyboard->Type(path);
        SleepMs(m_timing.typePauseMs);
        if (m_afterTyping) {
            m_afterTyping(popup, path);
        }
    }
    Answer(popup);
    if (path.empty()) {
        return;
    }
    // Done when the file is there, or when the application has moved on
    // (closed, or shows its next pop-up) without writing it.
    WaitUntil(
        [&] {
            if (FileExists(path) || !m_desktop.Exists(window)) {
                return true;
            }
            XWindowId next = m_desktop.TopPopup(window);
            return next != 0 && next != popup;
        },
        m_timing.savedFileMs);
    if (FileExists(path)) {
        WatchLine(kCloseModule, kWatchProgress, "\"%s\" saved a document as %s\n", name.c_str(),
                  path.c_str());
        m_report->AddDocument(name, title, path);
    } else {
        m_pending.push_back({name, title, path});
    }
}

bool COvCloser::Answer(XWindowId popup) {
    for (int press = 0; press < m_timing.enterTries; ++press) {
        if (!m_desktop.Exists(popup)) {
            return true;
        }
        if (BringToFront(popup)) {
            if (WatchWanted(kCloseModule, kWatchDetail)) {
                WatchLine(kCloseModule, kWatchDetail, "Enter on pop-up 0x%lx (%d)\n", popup,
                          press + 1);
            }
            m_keyboard->Enter();
        } else {
            WatchLine(kCloseModule, kWatchWarning,
                      "pop-up 0x%lx does not take the focus: no key is sent\n", popup);
        }
        if (WaitUntil([&] { return !m_desktop.Exists(popup); }, m_timing.popupGoneMs)) {
            return true;
        }
    }
    return !m_desktop.Exists(popup);
}

bool COvCloser::BringToFront(XWindowId window) {
    if (m_desktop.HasFocus(window)) {
        return true;
    }
    for (int attempt = 0; attempt < m_timing.frontTries && !m_desktop.Lost(); ++attempt) {
        m_desktop.Activate(window);
        if (WaitUntil([&] { return m_desktop.HasFocus(window); }, m_timing.frontStepMs)) {
            return true;
        }
        if (!m_desktop.Exists(window)) {
            return false;
        }
    }
    // The window manager does not do it: the closer sets the focus itself.
    m_desktop.ForceFocus(window);
    return WaitUntil([&] { return m_desktop.HasFocus(window); }, m_timing.frontStepMs);
}

XWindowId COvCloser::WaitForPopup(XWindowId window, int timeoutMs) {
    XWindowId popup = 0;
    WaitUntil(
        [&] {
            if (!m_desktop.Exists(window)) {
                return true;
            }
            popup = m_desktop.TopPopup(window);
            return popup != 0;
        },
        timeoutMs);
    return popup;
}

bool COvCloser::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        if (done()) {
            return true;
        }
        if (m_desktop.Lost() || NowMs() >= deadline) {
            return false;
        }
        SleepMs(m_timing.pollMs);
    }
}

void OvCloseApp(void) {
    COvCloser closer;
    closer.Run();
}
