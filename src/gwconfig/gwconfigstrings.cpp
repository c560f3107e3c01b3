// GwConfig's string table.
#include "gwconfig/gwconfigstrings.h"

#include <cstdarg>
#include <utility>

#include "ovapi/numbertext.h"
#include "ovtranslate/translate.h"

namespace {

constexpr std::pair<UINT, const char*> kTexts[] = {
    {kStrTabShutdown, "Shutdown setting"},
    {kStrTabBase, "Base setting"},
    {kStrTabCrisis, "Crisis process"},
    {kStrTabPolarity, "UPS signal polarity"},
    {kStrTabHistory, "History data setting of saving"},
    {kStrTabNetwork, "UPS server"},
    {kStrPortHeldByModem, "Communication port has already be used by modem!"},
    {kStrPortHeldByGsmModem, "Communication port has already be used by GSM modem"},
    {kStrUpsConnected, "This UPS is now connected!"},
    {kStrUpsDisconnected, "This UPS is now disconnected!"},
    {kStrSearchTitle, "Search UPS in network"},
    {kStrIpInvalid, "The IP address is Invalid!"},
    {kStrIpRangeReversed, "End ip Address less then start ip address!"},
    {kStrIpRangeTooLong, "The amount of IP address can not more then 254!"},
    {kStrIntegerRange, "Please enter an integer between %d and %d."},
    {kStrTextTooLong, "The %s may hold at most %d bytes."},
    {kStrTextLineBreak, "The %s cannot hold a line break."},
    {kStrDatabaseFailed,
     "The event database cannot be opened. The event log and the warning receivers "
     "cannot be shown or changed until it can; the service's log says why."},
    {kStrNoUpsPort, "Choose the port that the UPS is connected to."},
    {kStrFieldRemotePassword, "password of the remote UPS"},
    {kStrFieldAuthorization, "authorization code"},
    {kStrFieldProgram, "command line"},
    {kStrRemoteAddressInvalid,
     "The IP address is Invalid! Enter four numbers from 0 to 255 separated by dots."},
    {kStrEngineFailed, "InitEngin fail!"},
    {kStrPortInUse, "Communication port has already be used!"},
    {kStrTabPager, "Pager BP"},
    {kStrTabBroadcast, "Broadcast"},
    {kStrTabEmail, "Email"},
    {kStrTabSms, "SMS"},
    {kStrTabSound, "Sound"},
    {kStrTabTelephone, "Telephone voice"},
    {kStrTabPopup, "Pop-up"},
    {kStrColWarnInfo, "Warning Infomation"},
    {kStrColResourceFile, "Resource File"},
    {kStrEventAcFail, "AC Fail"},
    {kStrEventAcNormal, "AC Normal"},
    {kStrEventBatteryLow, "Battery Voltage Low"},
    {kStrEventBatteryNormal, "Battery Voltage Normal"},
    {kStrEventTesting, "Testing"},
    {kStrEventNotTesting, "Not Testing"},
    {kStrEventConnected, "UPS Connected"},
    {kStrEventDisconnected, "UPS Disconnected"},
    {kStrEventBypass, "Bypass active"},
    {kStrEventBypassNormal, "Bypass Normal"},
    {kStrEventUpsFail, "UPS Fail"},
    {kStrEventUpsNormal, "UPS Normal"},
    {kStrEventRemoteShutdown, "Remote UPS is now shutdown"},
    {kStrEventRemoteShutdownCancelled, "Remote UPS Shutdown cancelled"},
    {kStrEventOverheat, "Overheat"},
    {kStrEventTemperatureNormal, "Temperature Normal"},
    {kStrEventOverload, "Overload"},
    {kStrEventLoadNormal, "Load Normal"},
    {kStrPortHeldByPager, "Communication port has already be used by Pager!"},
    {kStrPagerPortHeldByUps, "Communication port has already be used by UPS!"},
    {kStrGsmPortHeldByUps, "Communication port has already be used by UPS!"},
    {kStrEmailAddressError, "Email address error!"},
    {kStrAdd, "Add"},
    {kStrModify, "Modify"},
    {kStrWarningReceiver, "Warning Receiver"},
    {kStrConfirmDelete, "Are you sure delete?"},
    {kStrColType, "Type"},
    {kStrColUser, "User"},
    {kStrColContact, "Contact"},
    {kStrLabelPagerNumber, "Pager Number:"},
    {kStrLabelMobileNumber, "Mobile phone number:"},
    {kStrLabelEmailAddress, "Email Address:"},
    {kStrLabelTelephoneNumber, "Telephone number:"},
    {kStrNameReserved, "This name is be used\xEF\xBC\x8Cplease use other name!"},
    {kStrUserEmpty, "User name can not empty!"},
    {kStrPagerEmpty, "Pager number can not empty!"},
    {kStrMobileEmpty, "Mobile Telephone can not empty!"},
    {kStrEmailEmpty, "Email address cannot empty!"},
    {kStrTelephoneEmpty, "Telephone can not empty!"},
    {kStrBlankCharacter, "You can not input blank character!"},
    {kStrLevelGeneral, "General  Event"},
    {kStrLevelSevere, "Severity Event"},
    {kStrLevelWarning, "Warning Event"},
    {kStrLevelAll, "All Events"},
    {kStrColTime, "Time"},
    {kStrColLevel, "Level"},
    {kStrColName, "Name"},
    {kStrColIpAddress, "IP address"},
    {kStrColMemo, "Memo"},
    {kStrTaskSelfTest10s, "UPS Self-Test for 10 Secs"},
    {kStrTaskSelfTestBatteryLow, "UPS Self-Test until Battery Low"},
    {kStrTaskSelfTestMinutes, "UPS Self-Test for Specified Minutes"},
    {kStrTaskTurnOff, "Turn off UPS after Specified Minutes"},
    {kStrTaskTurnOffRestart, "Turn off UPS and Restart after Specified Minutes"},
    {kStrRepeatOnce, "Once"},
    {kStrRepeatDaily, "EveryDay"},
    {kStrRepeatWeekly, "EveryWeek "},
    {kStrRepeatMonthly, "EveryMonth"},
    {kStrNumberInvalid,
     "The %s may hold only the digits 0 to 9, * and #, with a + in front, at most 20 of them."},
    {kStrCodeInvalid, "The information code may hold only the digits 0 to 9, * and #."},
    {kStrNameTooLong, "The user name may hold at most %d characters."},
    {kStrContactTooLong, "The contact may hold at most %d characters."},
    {kStrSettingsNotSent,
     "The settings of this page could not be handed to the service, so neither it nor the "
     "pages after it were saved. Check that the service runs, then press OK again."},
    {kStrSchedulesNotTold,
     "The planned tasks were saved, but the service could not be told: it goes on with the "
     "tasks it had until it is restarted."},
    {kStrDatabaseWriteFailed,
     "The event database did not take the change: it may be read-only, or another program "
     "may be writing to it. Nothing was changed; try again later."},
    {kStrDatabaseReadFailed,
     "The event database cannot be read now; the list shows what it could read before."},
    {kStrDateOrder,
     "The first date lies after the second. Choose a first date that is not "
     "later than the second."},
    {kStrNotASound, "The file %s is not a sound file that can be played."},
    {kStrSoundOutsideFolder,
     "The service plays the files of the folder %s only. Copy the file there first."},
    {kStrSoundMissing, "There is no file %s in the folder %s."},
    {kStrSoundNameInvalid,
     "Enter the name of a file of the folder, at most %d bytes, without a folder."},
    {kStrTestSent, "Send success"},
    {kStrTestInvalidData, "Invalid data"},
    {kStrTestSendFailed, "Send fail"},
    {kStrTestResult, "Test %s: %s"},
    {kStrTestMailTo, "Send the test e-mail to:"},
    {kStrTestSmsTo, "Send the test SMS to the mobile phone number:"},
    {kStrTestText, "Ampwarden test message: the warnings of this channel reach you."},
    {kStrSendTest, "Send test"},
    {kStrNoPagerPort, "Choose the port that the pager modem is connected to."},
    {kStrNoGsmPort, "Choose the port that the GSM modem is connected to."},
    {kStrNoVoiceModem, "No voice modem found"},
    {kStrModemSearching, "Looking for voice modems..."},
    {kStrExportFailed, "The file %s could not be written; nothing was exported."},
    {kStrExported, "%d events written to %s."},
    {kStrEventCount, "%d events"},
    {kStrListFailed, "The list cannot be read from the event database now."},
    {kStrColTaskName, "task name"},
    {kStrColCycle, "Execute cycle"},
    {kStrColRunningTime, "Runing time"},
    {kStrColStartTime, "Start time"},
    {kStrRepeatEveryNDays, "Every N days"},
    {kStrScheduleTitle, "Schedules"},
    {kStrStartTimeInvalid, "Enter a start time."},
    {kStrOnceInThePast,
     "A task that runs once must start in the future; this start time has passed."},
    {kStrWeekDaysInvalid,
     "Choose at least one day of the week (the digits 0 Sunday to 6 Saturday)."},
    {kStrDayCountInvalid, "Enter the number of days between the runs, from 1 to %d."},
    {kStrWaitInvalid, "Enter the minutes of the task, from 1 to %d."},
    {kStrSleepInvalid, "Enter the minutes until the UPS restarts, from 1 to %d."},
    {kStrRunTenSeconds, "10 seconds"},
    {kStrRunUntilBatteryLow, "until the battery is low"},
    {kStrRunMinutes, "%d minutes"},
    {kStrRunOffMinutes, "off after %d minutes"},
    {kStrRunOffOnMinutes, "off after %d minutes, on after %d minutes"},
    {kStrCycleEveryNDays, "every %d days"},
    {kStrTaskUnknown, "unknown task %d"},
    {kStrTestSubject, "Ampwarden test warning"},
    {kStrEventCountOne, "1 event"},
    {kStrBroadcastNote,
     "Each warning goes as a network message to every computer of this network, as often as "
     "set; the session agent of each computer shows it."},
    {kStrEventCountMore, "%d events shown; more as the list scrolls down"},
    {kStrFieldSmtpServer, "SMTP server"},
    {kStrFieldSender, "sender's address"},
    {kStrFieldUserName, "user name"},
    {kStrFieldPassword, "password"},
    {kStrFieldSmsCentre, "SMS centre number"},
    {kStrFieldDialNumber, "dial-up telephone number"},
    {kStrFieldDialUser, "dial-up user name"},
    {kStrFieldDialPassword, "dial-up password"},
    {kStrFieldGateway, "SMS gateway address"},
    {kStrFieldUserCode, "gateway user code"},
    {kStrFieldGatewayPassword, "gateway password"},
    {kStrFieldExtendOption, "extend option"},
    {kStrFieldPagerNumber, "pager number"},
    {kStrFieldMobileNumber, "mobile phone number"},
    {kStrFieldTelephoneNumber, "telephone number"},
    {kStrSearchNothingFound, "No UPS was found in the network."},
    {kStrExportedOne, "1 event written to %s."},
    {kStrDeleteDaysReset,
     "%d days are too many: the days are reset to 1. Enter 1 to %d days, or choose Delete All "
     "Record."},
    {kStrLabelWebhookUrl, "Webhook URL:"},
    {kStrLabelCommandLine, "Command line:"},
    {kStrLabelFormat, "Format:"},
    {kStrWebhookEmpty, "Webhook URL can not empty!"},
    {kStrWebhookUrlError, "The webhook URL must begin with http:// or https:// and name a host."},
    {kStrCommandEmpty, "Command can not empty!"},
    {kStrCommandError, "The command line has an unclosed quote or ends in a backslash."},
    {kStrFormatJson, "JSON"},
    {kStrFormatNtfy, "ntfy"},
    {kStrFieldListen, "listen addresses"},
    {kStrFieldCertFile, "certificate file"},
    {kStrFieldKeyFile, "key file"},
    {kStrFieldCaFile, "authorities file"},
    {kStrFieldCertName, "certificate name"},
    {kStrListenInvalid,
     "Enter the addresses to listen on as IPv4 or IPv6 addresses, each once, separated by "
     "blanks or commas (127.0.0.1 ::1); 0.0.0.0 is every IPv4 address, :: every IPv6 one."},
    {kStrPathNotAbsolute, "The %s must be a full path, beginning with /."},
    {kStrTextBlank, "The %s cannot hold a blank."},
    {kStrCertNeedsKey,
     "The server needs both the certificate file and its key file to offer TLS; give both, or "
     "neither."},
};

}  // namespace

const char* ConfigText(UINT id) {
    for (const auto& [textId, text] : kTexts) {
        if (textId == id) {
            return text;
        }
    }
    return "";
}

const char* TranslatedConfigText(UINT id) {
    return GetTranslateText(ConfigText(id));
}

std::string FormatConfigText(UINT id, ...) {
    va_list args;
    va_start(args, id);
    char buffer[1024];
    // The format is one of the table's (or a translation of one) and takes
    // exactly the values its id documents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = CFormatV(buffer, sizeof buffer, TranslatedConfigText(id), args);
#pragma GCC diagnostic pop
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}
