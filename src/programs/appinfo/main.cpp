// appinfo: lists the documents that the application closer saved for this
// user at the last shutdown (from "CLOSEAPP.ini" in the program directory),
// in a window, or as text where there is no display.
//
//   appinfo            at logon (the session agent starts it so): shows
//                      the list only when POWER isshowcase is on, the last
//                      run saved a document of this user's, and this report
//                      has not been shown to this user before
//   appinfo --show     shows the list whenever asked (the console's "Show
//                      Document")
//   appinfo --text     prints the list on standard output whenever asked
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appinfowindow.h"
#include "contracts/items.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovclose/saveddocumentlist.h"
#include "ovtranslate/translate.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool logon = true;
    bool text = !HasDisplay();
    for (int i = 1; i < argc; ++i) {
        const bool show = std::strcmp(argv[i], "--show") == 0;
        const bool print = std::strcmp(argv[i], "--text") == 0;
        logon = logon && !show && !print;
        text = text || print;
    }
    SetLocalLang(ReadLocalLang("English").c_str());
    const std::string report = ProgramFile("CLOSEAPP.ini");
    CSavedDocumentList list = CSavedDocumentList::Load(report, getuid());
    if (logon) {
        const std::string stamp = CSavedDocumentList::ReportStamp(report);
        int showCase = ReadSetting(*FindSetting(kItemIsShowCase), SettingsFilePath()).number;
        if (!CSavedDocumentList::ShowAtLogon(showCase, list.Report(), list.Documents(),
                                             CSavedDocumentList::WasShown(stamp))) {
            return 0;
        }
        CSavedDocumentList::RememberShown(stamp);
    }
    if (text) {
        std::fputs(list.Text().c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    CAppInfoWindow window(list);
    window.show();
    return app.exec();
}
