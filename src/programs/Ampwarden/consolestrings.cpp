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
    {kStrOpenFailed, "Can't open %s:\n\n%s"},
    {kStrErrorCaption, "Error"},
    {kStrLastStatusNever, "Last status: none yet"},
    {kStrLastStatusSeconds, "Last status: %d s ago"},
    {kStrLastStatusMinutes, "Last status: %d min ago"},
    {kStrLastStatusHours, "Last status: %d h ago"},
    {kStrServiceNotRunning, "The monitoring service is not running"},
    {kStrUpsNoAnswer, "The UPS does not answer"},
    {kStrConditionOverload, "Overload"},
    {kStrConditionBypass, "On bypass"},
    {kStrConditionBoost, "Boost: raising low mains"},
    {kStrConditionBuck, "Trim: lowering high mains"},
    {kStrConditionFault, "UPS fault"},
    {kStrConditionOutputOff, "UPS output off"},
    {kStrConditionTurnOffAt, "UPS turns off at %s"},
    {kStrConditionTurnOffPending, "UPS turn-off pending"},
    {kStrStartServiceButton, "Start service"},
    {kStrConditionReplaceBattery, "Battery needs replacement"},
    {kStrAwaitingService, "Waiting for the monitoring service to read the UPS"},
    {kStrServiceNoAnswer, "The monitoring service does not answer"},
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
