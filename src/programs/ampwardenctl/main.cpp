// ampwardenctl: the monitoring service from a shell (ctlmain.h).
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "ctlmain.h"
#include "ovtranslate/translate.h"

int main(int argc, char** argv) {
    // Numbers in settings, SQL and output are written with '.'.
    std::setlocale(LC_NUMERIC, "C");
    SetLocalLang(ReadLocalLang("English").c_str(), 0);
    return RunCtl(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
