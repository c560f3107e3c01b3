// The session agent's string table.
#include "awsevui/agentstrings.h"

#include <utility>

#include "ovtranslate/translate.h"

namespace {

struct Entry {
    UINT id;
    const char* text;
};

const Entry kTexts[] = {
    {kStrAgentCountdownTitle, "UPS warning ,this computer will be shutdown..."},
    {kStrAgentDoNotShutdown, "Do not shutdown this computer"},
    {kStrAgentHide, "Hide"},
    {kStrAgentPopupTitle, "Window Message"},
    {kStrAgentLogTitle, "Log Information"},
    {kStrAgentClearAll, "Clear All"},
    {kStrAgentClose, "Close"},
    {kStrAgentMenuMonitor, "Start &Monitor..."},
    {kStrAgentMenuEvents, "&Events display..."},
    {kStrAgentMenuHelp, "&Help..."},
    {kStrAgentMenuAbout, "&About..."},
    {kStrAgentMenuQuit, "&Quit..."},
    {kStrAgentMenuButton, "&Menu"},
    {kStrAgentFileMapFailure, "create FileMap failure!"},
    {kStrAgentDatabaseFail, "Open DataBase Fail!"},
    {kStrAgentEngineFail, "local message engine init fail!"},
    {kStrAgentNotInGroup,
     "The account %s is not a member of the group \"%s\", so Ampwarden cannot show you the UPS "
     "warnings or the shutdown countdown.\n\nAsk an administrator to run\n\n    sudo usermod -aG "
     "ampwarden %s\n\nthen log out and log in again."},
    {kStrAgentNoChannelAccess,
     "Ampwarden cannot reach its monitoring service, so it cannot show you the UPS warnings or the "
     "shutdown countdown.\n\nThe service's channel belongs to the group \"%s\" when that group "
     "exists, else to the service's account alone. Ask an administrator to create the group "
     "(sudo groupadd --system ampwarden), add you to it (sudo usermod -aG ampwarden %s) and "
     "restart the service; then log out and log in again."},
    {kStrAgentPowerOffAccepted,
     "The system accepted the power-off: this computer is shutting down"},
    {kStrAgentHibernateAccepted,
     "The system accepted the hibernation: this computer is going to sleep"},
    {kStrAgentPowerOffRefused,
     "The system refused power-off request %d; it is asked again in %d seconds"},
    {kStrAgentHibernateRefused,
     "The system refused hibernation request %d; it is asked again in %d seconds"},
    {kStrAgentPowerOffGaveUp,
     "The system refused the power-off %d times: this computer stays on. Save your work and shut "
     "it down yourself"},
    {kStrAgentHibernateGaveUp,
     "The system refused the hibernation %d times: this computer stays on. Save your work and "
     "shut it down yourself"},
    {kStrAgentPowerFrom, "AwService"},
    {kStrAgentServiceStopped,
     "The monitoring service stopped during the shutdown countdown: the countdown ends, and "
     "nothing shuts this computer down until the service runs again"},
    {kStrAgentNotifyCountdown, "UPS warning: this computer will be shut down"},
    {kStrAgentNotifyWarning, "UPS warning"},
    {kStrAgentNotifyNetMessage, "Message from %s"},
    {kStrAgentNotifyPower, "UPS shutdown"},
    {kStrAgentHelpMissing, "The manual %s is not installed."},
    {kStrAgentOpenFailed, "%s cannot be opened:\n\n%s"},
    {kStrAgentConfirmQuit, "Quit Ampwarden? The monitoring service stops too."},
    {kStrAgentTipOnMains, "On mains"},
    {kStrAgentTipOnBattery, "On battery"},
    {kStrAgentTipBatteryLow, "Battery low"},
    {kStrAgentTipNoAnswer, "The UPS does not answer"},
    {kStrAgentTipNoService, "The monitoring service is not running"},
    {kStrAgentTipRuntime, "%s left"},
    {kStrAgentTipShutdownIn, "Shutdown in %s"},
    {kStrAgentTipServiceNoAnswer, "The monitoring service does not answer"},
    {kStrAgentMenuCountdown, "Show the &countdown"},
};

}  // namespace

const char* AgentText(UINT id) {
    for (const Entry& e : kTexts) {
        if (e.id == id) {
            return e.text;
        }
    }
    return "";
}

const char* TranslatedAgentText(UINT id) {
    return GetTranslateText(AgentText(id));
}

std::string FormatAgentText(UINT id, std::initializer_list<std::string> words) {
    return FormatText(TranslatedAgentText(id), words);
}
