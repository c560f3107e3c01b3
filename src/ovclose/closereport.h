// CCloseReport: the closer's report "CLOSEAPP.ini", written as the run goes
// so that a run cut short still tells what it did:
//
//   [Main]        AppNumber  number of applications recorded ("0" while running)
//                 ShowMsg    "1"
//                 App<n>     the n-th application's name (= its section), from 1
//   [<name>]      FileNumber "0" until the first saved document, then the
//                            number of saved documents plus one
//                 Title      the window's title as first listed
//                 File<n>    full path of the n-th saved document, from 1
//   [CloseOK]     CloseOK    "1", written last, when the run has finished
//
// An application is the title of its window read at closing time; windows
// with the same title share one section and one numbering. Titles are other
// programs' text, so a section name never holds a bracket and never takes
// the name of the report's own sections ("Main", "CloseOK"); names that the
// file would not tell apart (they differ only in case) share a section.
// Failures to write are logged once and otherwise ignored: the report is the
// only thing the closer tells its caller.
#pragma once

#include <map>
#include <string>

#include "contracts/export.h"

class AW_EXPORT CCloseReport {
public:
    // path: the report file; it is replaced, so its directory must be
    // writable.
    explicit CCloseReport(std::string path);

    const std::string& Path() const { return m_path; }

    // Deletes an old report and writes the running state. A report path that
    // is a symbolic link stays one: the file it names is the report.
    void Begin();
    // Records the application the first time its name is met: its App<n>
    // entry, FileNumber "0" and Title. Later calls with the same name change
    // nothing.
    void NoteApplication(const std::string& name, const std::string& title);
    // Records a saved document of the (noted) application: Title again, the
    // next File<n> and FileNumber.
    void AddDocument(const std::string& name, const std::string& title, const std::string& path);
    // Writes the final AppNumber, ShowMsg and the CloseOK section.
    void Finish();

    int ApplicationCount() const { return static_cast<int>(m_apps.size()); }
    // The section an application's name is recorded under.
    static std::string SectionName(const std::string& name);

private:
    struct Application {
        std::string section;
        int counter = 1;  // saved documents plus one
    };
    Application& Find(const std::string& name, const std::string& title);
    void Write(bool ok);

    std::string m_path;
    std::map<std::string, Application> m_apps;  // by section name in lower case
    bool m_failureLogged = false;
};
