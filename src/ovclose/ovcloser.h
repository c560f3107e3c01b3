// COvCloser: one run of the application closer.
//
//  1. Takes the closer's run marker: two runs at once would write one
//     report; a second run changes nothing and says so (result 0).
//  2. Replaces the report (closereport.h) with its running state.
//  3. Without an X display (no DISPLAY, a Wayland session without Xwayland,
//     a server) there is nothing it can close: it finishes the report at
//     once and the run counts as finished.
//  4. Lists the application windows topmost first (x11desktop.h), at most
//     50, and for each one that still exists: restores and activates it,
//     records its application (its title now), and asks it to close. A
//     window that goes within the answer time is done. One that stays is
//     showing, or about to show, a question; then, pass by pass, its topmost
//     pop-up is answered:
//       - a question with Enter (its default button);
//       - a save dialog (a toolkit's file dialog, or a new pop-up that came
//         right after an answered question) by selecting its text, typing
//         the path of a new document in the document folder, and Enter. The
//         document is recorded only when that file exists afterwards: a
//         question that took the typing for nothing saved nothing.
//     Keys are sent only while the pop-up verifiably has the keyboard
//     focus, so that no other window gets them. The passes end when the
//     window is gone or shows no pop-up within the wait; after 30 passes
//     with the window still there its client is ended.
//  5. Finishes the report (final counts, CloseOK).
//
// Every wait ends as soon as what it waits for has happened, so that an
// application that saves one document is done in about a second; the
// bounds only matter for applications that do not answer. The service gives
// the whole run 20 s before it goes on with the shutdown.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "ovclose/documentfolder.h"
#include "ovclose/x11desktop.h"

class CCloseReport;
class CX11Keyboard;

class AW_EXPORT COvCloser {
public:
    struct Timing {
        int answerMs = 3000;      // for the window to go, or its question to show
        int saveDialogMs = 5000;  // for the save dialog after an answered question
        int popupGoneMs = 1000;   // for an answered pop-up to go, after each Enter
        int enterTries = 3;       // Enter presses on a pop-up that stays: a
                                  // toolkit still busy with the typed path
                                  // can drop the first
        int frontTries = 10;      // requests to bring a window to the front
        int frontStepMs = 500;    // wait for the focus after each request
        int typePauseMs = 300;    // between typing the path and Enter
        int savedFileMs = 5000;   // for the saved document to appear (or the
                                  // application to move on without it)
        int killWaitMs = 3000;    // for an ended client's window to go
        int pollMs = 20;          // how often the display is looked at
    };
    static constexpr int kMostWindows = 50;
    static constexpr int kMostPasses = 30;
    static constexpr size_t kListedTitleBytes = 49;
    static constexpr size_t kApplicationNameBytes = 255;

    COvCloser();
    ~COvCloser();

    void SetTiming(const Timing& timing) { m_timing = timing; }
    // The report file; default "CLOSEAPP.ini" in the program directory.
    void SetReportPath(std::string path) { m_reportPath = std::move(path); }
    // The display; default the one DISPLAY names.
    void SetDisplayName(std::string name) { m_displayName = std::move(name); }
    // Where documents are saved; default CDocumentFolder::ForSessionUser().
    void SetDocumentFolder(const CDocumentFolder& folder) { m_folder = folder; }
    // The time the documents are named after; default the system clock.
    void SetClock(std::function<std::time_t()> now) { m_now = std::move(now); }
    // Called with the listed windows before any is handled (tests make a
    // window vanish there).
    void SetAfterListing(std::function<void(const std::vector<XWindowId>&)> hook) {
        m_afterListing = std::move(hook);
    }

    // Called with the save dialog once the path is typed, before Enter
    // (tests take a screenshot there).
    void SetAfterTyping(std::function<void(XWindowId, const std::string&)> hook) {
        m_afterTyping = std::move(hook);
    }

    // Runs the closing. 1 when it ran to its end (the report has CloseOK),
    // 0 when another run holds the marker (the report is left alone).
    int Run();

    // The run marker's name.
    static const char* MarkerName();

private:
    struct Pending {
        std::string name;
        std::string title;
        std::string path;
    };
    void CloseApplication(XWindowId window, const std::string& title);
    void AnswerQuestions(XWindowId window, const std::string& name, const std::string& title);
    void SaveDocument(XWindowId window, XWindowId popup, const std::string& name,
                      const std::string& title);
    bool Answer(XWindowId popup);
    bool BringToFront(XWindowId window);
    XWindowId WaitForPopup(XWindowId window, int timeoutMs);
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

    Timing m_timing;
    std::string m_reportPath;
    std::string m_displayName;
    std::optional<CDocumentFolder> m_folder;
    std::function<std::time_t()> m_now;
    std::function<void(const std::vector<XWindowId>&)> m_afterListing;
    std::function<void(XWindowId, const std::string&)> m_afterTyping;
    CX11Desktop m_desktop;
    CX11Keyboard* m_keyboard = nullptr;
    CCloseReport* m_report = nullptr;
    std::vector<Pending> m_pending;
};
