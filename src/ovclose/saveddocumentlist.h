// CSavedDocumentList: what the document list (the program appinfo) shows a
// user after the next logon: the documents that the closer saved for them
// at the last shutdown, read from its report. A user sees only their own:
// a document counts when it is theirs (a document that is gone from their
// own folder is listed as gone), and one in another user's folder is not
// listed at all.
//
// At logon the list is shown once per report: when POWER isshowcase is on,
// the closer's run finished with ShowMsg 1, and there is a document to
// show; the report that was shown is remembered in the user's state
// directory ($XDG_STATE_HOME/ampwarden, else ~/.local/state/ampwarden).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "contracts/export.h"
#include "ovclose/closereportreader.h"

struct SavedDocument {
    std::string application;  // the application's name in the report
    std::string path;
    bool present = true;  // false: gone from the user's folder since
};

class AW_EXPORT CSavedDocumentList {
public:
    // The documents of the report that belong to the viewer.
    static CSavedDocumentList Load(const std::string& reportPath, uid_t viewer);

    const std::vector<SavedDocument>& Documents() const { return m_documents; }
    const CloseReportContents& Report() const { return m_report; }
    // The folder of the first present document (for "Open folder"); empty
    // when none is present.
    std::string Folder() const;

    // The list as text, for a terminal or a session without a display.
    std::string Text() const;

    // Whether the logon showing shows this list, from explicit facts.
    static bool ShowAtLogon(int isShowCase, const CloseReportContents& report,
                            const std::vector<SavedDocument>& documents, bool alreadyShown);
    // What identifies one report file (a new run replaces the file): empty
    // when it cannot be read.
    static std::string ReportStamp(const std::string& reportPath);
    // The file in the user's state directory that remembers the report
    // last shown at logon.
    static std::string ShownStampFile();
    // Remembers stamp as shown; 1 on success, 0 when it cannot be written.
    static int RememberShown(const std::string& stamp);
    static bool WasShown(const std::string& stamp);

private:
    CloseReportContents m_report;
    std::vector<SavedDocument> m_documents;
};
