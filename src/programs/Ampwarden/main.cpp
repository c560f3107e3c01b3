// Ampwarden: the console. One runs per user session (a second start brings
// the first one's window forward and ends); it links to the monitoring
// service, starting it when asked, and shows the UPS's state on its panel
// (consoledlg.h), from which the configuration dialogs open.
#include <QApplication>
#include <clocale>

#include "consoledlg.h"
#include "consolestrings.h"
#include "ovapi/watch.h"
#include "ovtranslate/translate.h"
#include "singleinstance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers in settings, SQL and items are written with '.'.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Ampwarden"));
    QApplication::setDesktopFileName(QStringLiteral("Ampwarden"));

    CSingleInstance single;
    switch (single.Take()) {
        case CSingleInstance::Claim::kFirst:
            break;
        case CSingleInstance::Claim::kOtherRuns:
            CSingleInstance::RaiseOther();
            return 0;
        case CSingleInstance::Claim::kFailed:
            InitWatch("Ampwarden.exe", kWatchDetail);
            Watch("%s", ConsoleText(kStrFileMapFailure));
            return 1;
    }

    SetLocalLang(ReadLocalLang("English").c_str(), 0);

    CConsoleDlg console;
    single.Listen([&console] { console.Raise(); });
    if (!console.Initialise()) {
        return 2;
    }
    console.show();
    console.exec();
    return 0;
}
