// The console's string table.
#include "consolestrings.h"

#include <utility>

#include "ovtranslate/translate.h"

namespace {

constexpr std::pair<UINT, const char*> kTexts[] = {
    {kStrServiceStartFailed, "Service Start fail, program will be closed !"},
    {kStrRemoteNotMonitored, "Remote UPS can not be monitored!"},
    {kStrPortUnavailable, "This port is in use or not exist !"},
    {kStrSearchTitle, "Search UPS in network"},
    {kStrStartService, "The service is not running, start it?"},
    {kStrEngineFailed, "InitEngin fail!"},
    {kStrFileMapFailure, "SingleRun: Create FileMap failure!\n"},
    {kStrNotInGroup,
     "Ampwarden cannot reach the monitoring service: only members of the group \"%s\" may read "
     "the UPS's state and change its settings, and the account \"%s\" is not one of them (or "
     "was added after it logged in).\n\nAsk an administrator to run\n    sudo usermod -aG %s "
     "%s\nthen log out and in again."},
    {kStrNoGroup,
     "Ampwarden cannot reach the monitoring service: it runs under another account, and this "
     "computer has no group \"%s\" through which others may reach it.\n\nAsk an administrator "
     "to run\n    sudo groupadd --system %s\n    sudo usermod -aG %s %s\nand to restart the "
     "service, then log out and in again."},
    {kStrChannelRefused,
     "Ampwarden cannot reach the monitoring service: its channel belongs to another account "
     "and is closed to this one."},
    {kStrOpenFailed, "Can't open %s:\n\n%s"},
    {kStrErrorCaption, "Error"},
    {kStrLastStatusNever, "Last status: none yet"},
    {kStrLastStatusSeconds, "Last status: %d s ago"},
    {kStrLastStatusMinutes, "Last status: %d min ago"},
    {kStrLastStatusHours, "Last status: %d h ago"},
};

}  // namespace

const char* ConsoleText(UINT id) {
    for (const auto& [textId, text] : kTexts) {
        if (textId == id) {
            return text;
        }
    }
    return "";
}

const char* TranslatedConsoleText(UINT id) {
    return GetTranslateText(ConsoleText(id));
}
