// appinfo: lists the documents that the application closer saved for this
// user at the last shutdown (from "CLOSEAPP.ini" in the program directory),
// in a window, or as text where there is no display (kUsage says how).
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "appinfowindow.h"
#include "contracts/items.h"
#include "ovapi/processpath.h"
#include "ovapi/programoptions.h"
#include "ovapi/settingstable.h"
#include "ovclose/saveddocumentlist.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kUsage =
    "usage: appinfo [--show | --text]\n"
    "Lists the documents that the Ampwarden application closer (closent) saved for\n"
    "this user at the last shutdown, from \"CLOSEAPP.ini\" in the program\n"
    "directory: in a window, or on standard output where there is no display.\n"
    "Without an option (at logon; the session agent starts it so) the list shows\n"
    "only when POWER isshowcase is on, the last run saved a document of this\n"
    "user's, and that report has not been shown to this user before.\n"
    "  --show     show the list whenever asked (the console's \"Show Document\")\n"
    "  --text     print the list on standard output whenever asked\n"
    "  --help, -h print this help;  --version  print the version\n"
    "Exit status: 0 done (also when there was nothing to show); 2 a word it does\n"
    "not know.\n";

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
    bool show = false;
    bool print = false;
    CProgramOptions options("appinfo", kUsage);
    options.Flag("--show", &show).Flag("--text", &print);
    if (std::optional<int> status = options.Parse(argc, argv)) {
        return *status;
    }
    if (show && print) {
        return options.Refuse("--show and --text exclude each other");
    }
    const bool logon = !show && !print;
    const bool text = print || !HasDisplay();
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
    // Qt gets no word of the command line: every one was read above.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    CAppInfoWindow window(list);
    window.show();
    return app.exec();
}
