// GwConfig's string table: the English texts its dialogs show, by id, and
// their translation for the current language. Texts that take values are
// printf formats; translate the format, then fill it in.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Tab labels of the System Setting dialog.
inline constexpr UINT kStrTabShutdown = 32819;
inline constexpr UINT kStrTabBase = 32820;
inline constexpr UINT kStrTabCrisis = 32821;
inline constexpr UINT kStrTabPolarity = 32822;
inline constexpr UINT kStrTabHistory = 32828;
inline constexpr UINT kStrTabNetwork = 33190;

// Base page: the port a modem holds, the link test's answers.
inline constexpr UINT kStrPortHeldByModem = 32868;
inline constexpr UINT kStrPortHeldByGsmModem = 32869;
inline constexpr UINT kStrUpsConnected = 32840;
inline constexpr UINT kStrUpsDisconnected = 32841;

// Network search.
inline constexpr UINT kStrSearchTitle = 32830;
inline constexpr UINT kStrIpInvalid = 32834;
inline constexpr UINT kStrIpRangeReversed = 32835;
inline constexpr UINT kStrIpRangeTooLong = 32836;

// Texts of this library's own, beyond the dialogs' resources.
inline constexpr UINT kStrIntegerRange = 33001;   // "%d" lowest, "%d" highest
inline constexpr UINT kStrTextTooLong = 33002;    // "%s" field, "%d" most bytes
inline constexpr UINT kStrTextLineBreak = 33003;  // "%s" field
inline constexpr UINT kStrDatabaseFailed = 33004;
inline constexpr UINT kStrNoUpsPort = 33005;
inline constexpr UINT kStrFieldRemotePassword = 33010;
inline constexpr UINT kStrFieldAuthorization = 33011;
inline constexpr UINT kStrFieldProgram = 33012;
inline constexpr UINT kStrRemoteAddressInvalid = 33013;
inline constexpr UINT kStrEngineFailed = 33014;
inline constexpr UINT kStrPortInUse = 33015;  // shown untranslated

// Warn parameter setting dialog: tab labels, the event rows' columns and
// texts, the port and address checks.
inline constexpr UINT kStrTabPager = 183;
inline constexpr UINT kStrTabBroadcast = 184;
inline constexpr UINT kStrTabEmail = 185;
inline constexpr UINT kStrTabSms = 186;
inline constexpr UINT kStrTabSound = 187;
inline constexpr UINT kStrTabTelephone = 188;
inline constexpr UINT kStrTabPopup = 189;
inline constexpr UINT kStrColWarnInfo = 174;
inline constexpr UINT kStrColResourceFile = 175;
inline constexpr UINT kStrEventAcFail = 102;
inline constexpr UINT kStrEventAcNormal = 103;
inline constexpr UINT kStrEventBatteryLow = 104;
inline constexpr UINT kStrEventBatteryNormal = 105;
inline constexpr UINT kStrEventTesting = 106;
inline constexpr UINT kStrEventNotTesting = 107;
inline constexpr UINT kStrEventConnected = 110;
inline constexpr UINT kStrEventDisconnected = 111;
inline constexpr UINT kStrEventBypass = 112;
inline constexpr UINT kStrEventBypassNormal = 113;
inline constexpr UINT kStrEventUpsFail = 116;
inline constexpr UINT kStrEventUpsNormal = 117;
inline constexpr UINT kStrEventRemoteShutdown = 190;
inline constexpr UINT kStrEventRemoteShutdownCancelled = 191;
inline constexpr UINT kStrEventOverheat = 192;
inline constexpr UINT kStrEventTemperatureNormal = 193;
inline constexpr UINT kStrEventOverload = 194;
inline constexpr UINT kStrEventLoadNormal = 195;
inline constexpr UINT kStrPortHeldByPager = 32872;
inline constexpr UINT kStrPagerPortHeldByUps = 32870;
inline constexpr UINT kStrGsmPortHeldByUps = 32873;
inline constexpr UINT kStrEmailAddressError = 32859;

// Warning receivers.
inline constexpr UINT kStrAdd = 138;
inline constexpr UINT kStrModify = 139;
inline constexpr UINT kStrWarningReceiver = 140;
inline constexpr UINT kStrConfirmDelete = 157;
inline constexpr UINT kStrColType = 167;
inline constexpr UINT kStrColUser = 168;
inline constexpr UINT kStrColContact = 169;
inline constexpr UINT kStrLabelPagerNumber = 179;
inline constexpr UINT kStrLabelMobileNumber = 180;
inline constexpr UINT kStrLabelEmailAddress = 181;
inline constexpr UINT kStrLabelTelephoneNumber = 182;
inline constexpr UINT kStrNameReserved = 32855;
inline constexpr UINT kStrUserEmpty = 32862;
inline constexpr UINT kStrPagerEmpty = 32863;
inline constexpr UINT kStrMobileEmpty = 32864;
inline constexpr UINT kStrEmailEmpty = 32865;
inline constexpr UINT kStrTelephoneEmpty = 32866;
inline constexpr UINT kStrBlankCharacter = 32867;

// History Event Log.
inline constexpr UINT kStrLevelGeneral = 158;
inline constexpr UINT kStrLevelSevere = 159;
inline constexpr UINT kStrLevelWarning = 160;
inline constexpr UINT kStrLevelAll = 161;
inline constexpr UINT kStrColTime = 162;
inline constexpr UINT kStrColLevel = 163;
inline constexpr UINT kStrColName = 164;
inline constexpr UINT kStrColIpAddress = 165;
inline constexpr UINT kStrColMemo = 166;

// Planned tasks: the tasks and their repetitions.
inline constexpr UINT kStrTaskSelfTest10s = 141;
inline constexpr UINT kStrTaskSelfTestBatteryLow = 142;
inline constexpr UINT kStrTaskSelfTestMinutes = 143;
inline constexpr UINT kStrTaskTurnOff = 144;
inline constexpr UINT kStrTaskTurnOffRestart = 145;
inline constexpr UINT kStrRepeatOnce = 146;
inline constexpr UINT kStrRepeatDaily = 147;
inline constexpr UINT kStrRepeatWeekly = 148;
inline constexpr UINT kStrRepeatMonthly = 149;

// Texts of the warning, receiver, event and schedule dialogs of this
// library's own.
inline constexpr UINT kStrNumberInvalid = 33100;  // "%s" the field's label
inline constexpr UINT kStrCodeInvalid = 33101;
inline constexpr UINT kStrNameTooLong = 33102;     // "%d" most characters
inline constexpr UINT kStrContactTooLong = 33103;  // "%d" most characters
inline constexpr UINT kStrDatabaseWriteFailed = 33104;
inline constexpr UINT kStrDatabaseReadFailed = 33105;
inline constexpr UINT kStrDateOrder = 33106;
inline constexpr UINT kStrNotASound = 33107;           // "%s" file
inline constexpr UINT kStrSoundOutsideFolder = 33108;  // "%s" folder
inline constexpr UINT kStrSoundMissing = 33109;        // "%s" file, "%s" folder
inline constexpr UINT kStrSoundNameInvalid = 33110;    // "%d" most bytes
inline constexpr UINT kStrTestSent = 33111;
inline constexpr UINT kStrTestInvalidData = 33112;
inline constexpr UINT kStrTestSendFailed = 33113;
inline constexpr UINT kStrTestResult = 33114;  // "%s" channel, "%s" result words
inline constexpr UINT kStrTestMailTo = 33115;
inline constexpr UINT kStrTestSmsTo = 33116;
inline constexpr UINT kStrTestText = 33117;
inline constexpr UINT kStrSendTest = 33118;
inline constexpr UINT kStrNoPagerPort = 33119;
inline constexpr UINT kStrNoGsmPort = 33120;
inline constexpr UINT kStrNoVoiceModem = 33121;
inline constexpr UINT kStrModemSearching = 33122;
inline constexpr UINT kStrExportFailed = 33123;  // "%s" file
inline constexpr UINT kStrExported = 33124;      // "%d" rows, "%s" file
inline constexpr UINT kStrEventCount = 33125;    // "%d" events
inline constexpr UINT kStrListFailed = 33126;
inline constexpr UINT kStrColTaskName = 33130;
inline constexpr UINT kStrColCycle = 33131;
inline constexpr UINT kStrColRunningTime = 33132;
inline constexpr UINT kStrColStartTime = 33133;
inline constexpr UINT kStrRepeatEveryNDays = 33134;
inline constexpr UINT kStrScheduleTitle = 33135;
inline constexpr UINT kStrStartTimeInvalid = 33136;
inline constexpr UINT kStrOnceInThePast = 33137;
inline constexpr UINT kStrWeekDaysInvalid = 33138;
inline constexpr UINT kStrDayCountInvalid = 33139;  // "%d" most days
inline constexpr UINT kStrWaitInvalid = 33140;      // "%d" most minutes
inline constexpr UINT kStrSleepInvalid = 33141;     // "%d" most minutes
inline constexpr UINT kStrRunTenSeconds = 33142;
inline constexpr UINT kStrRunUntilBatteryLow = 33143;
inline constexpr UINT kStrRunMinutes = 33144;       // "%d" minutes
inline constexpr UINT kStrRunOffMinutes = 33145;    // "%d" minutes
inline constexpr UINT kStrRunOffOnMinutes = 33146;  // "%d" off, "%d" on
inline constexpr UINT kStrCycleEveryNDays = 33147;  // "%d" days
inline constexpr UINT kStrTaskUnknown = 33148;      // "%d" the stored kind
inline constexpr UINT kStrTestSubject = 33150;
inline constexpr UINT kStrEventCountOne = 33152;
inline constexpr UINT kStrBroadcastNote = 33153;
inline constexpr UINT kStrSettingsNotSent = 33154;
inline constexpr UINT kStrSchedulesNotTold = 33155;
inline constexpr UINT kStrEventCountMore = 33151;  // "%d" events shown

// Field names in the text checks' messages.
inline constexpr UINT kStrFieldSmtpServer = 33160;
inline constexpr UINT kStrFieldSender = 33161;
inline constexpr UINT kStrFieldUserName = 33162;
inline constexpr UINT kStrFieldPassword = 33163;
inline constexpr UINT kStrFieldSmsCentre = 33164;
inline constexpr UINT kStrFieldDialNumber = 33165;
inline constexpr UINT kStrFieldDialUser = 33166;
inline constexpr UINT kStrFieldDialPassword = 33167;
inline constexpr UINT kStrFieldGateway = 33168;
inline constexpr UINT kStrFieldUserCode = 33169;
inline constexpr UINT kStrFieldGatewayPassword = 33170;
inline constexpr UINT kStrFieldExtendOption = 33171;
inline constexpr UINT kStrFieldPagerNumber = 33172;
inline constexpr UINT kStrFieldMobileNumber = 33173;
inline constexpr UINT kStrFieldTelephoneNumber = 33174;
inline constexpr UINT kStrSearchNothingFound = 33175;
inline constexpr UINT kStrExportedOne = 33176;      // "%s" file
inline constexpr UINT kStrDeleteDaysReset = 33177;  // "%d" days typed, "%d" highest

// Webhook and command receivers.
inline constexpr UINT kStrLabelWebhookUrl = 33180;
inline constexpr UINT kStrLabelCommandLine = 33181;
inline constexpr UINT kStrLabelFormat = 33182;
inline constexpr UINT kStrWebhookEmpty = 33183;
inline constexpr UINT kStrWebhookUrlError = 33184;
inline constexpr UINT kStrCommandEmpty = 33185;
inline constexpr UINT kStrCommandError = 33186;
inline constexpr UINT kStrFormatJson = 33187;
inline constexpr UINT kStrFormatNtfy = 33188;

// The UPS server page and the remote link's TLS on the base page: the
// fields' names in the messages, and the checks.
inline constexpr UINT kStrFieldListen = 33191;
inline constexpr UINT kStrFieldCertFile = 33192;
inline constexpr UINT kStrFieldKeyFile = 33193;
inline constexpr UINT kStrFieldCaFile = 33194;
inline constexpr UINT kStrFieldCertName = 33195;
inline constexpr UINT kStrListenInvalid = 33196;
inline constexpr UINT kStrPathNotAbsolute = 33197;  // "%s" field
inline constexpr UINT kStrTextBlank = 33198;        // "%s" field
inline constexpr UINT kStrCertNeedsKey = 33199;

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* ConfigText(UINT id);
// The text of id in the current language (the English text when it has no
// translation). Never null.
AW_EXPORT const char* TranslatedConfigText(UINT id);
// The translated format of id filled in with the values.
AW_EXPORT std::string FormatConfigText(UINT id, ...);
