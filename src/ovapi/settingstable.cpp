// The rows of the settings table and the readers and writers built on them.
#include "ovapi/settingstable.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "contracts/items.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingrange.h"
#include "ovapi/text.h"

namespace {

constexpr const char* kConfig = "CONFIG";
constexpr const char* kPower = "POWER";
constexpr const char* kSignal = "SIGNAL";
constexpr const char* kCrisis = "CRISIS";
constexpr const char* kWarning = "WARNING";
constexpr const char* kRecord = "RECORD";
constexpr const char* kAbout = "ABOUT";
constexpr const char* kSeting = "SETING";
constexpr const char* kView = "view";

constexpr const char* kNetwork = "NETWORK";
constexpr const char* kDatabase = "DATABASE";
constexpr const char* kPorts = "PORTS";
constexpr const char* kMqtt = "MQTT";
constexpr const char* kMetrics = "METRICS";

// The most bytes of a string value: the settings file's own limit for a
// name, an address or a password, more for what can rightly be longer (a
// command line, a URL, a path). Where a peer takes less (an SMS, a pager),
// the sender cuts, not the reader.
constexpr int kTextLimit = 255;
constexpr int kLongText = 1000;

// A pager code: the digits a pager shows.
constexpr const char* kPagerCodes = "0..2147483647";

// The default sound files; the voice files default to the same names.
constexpr const char* kWavVolt = "utilfail.wav";
constexpr const char* kWavBat = "batlowfaile.wav";
constexpr const char* kWavBypass = "bypass.wav";
constexpr const char* kWavHot = "tempfaile.wav";
constexpr const char* kWavOverload = "overload.wav";
constexpr const char* kWavFailure = "upsfailed.wav";
constexpr const char* kWavCommStop = "disconnect.wav";
constexpr const char* kWavPower = "closeups.wav";
constexpr const char* kWavTest = "testing.wav";
constexpr const char* kWavVoltC = "utilsucce.wav";
constexpr const char* kWavBatC = "batlowsucce.wav";
constexpr const char* kWavBypassC = "nobypass.wav";
constexpr const char* kWavHotC = "tempsucce.wav";
constexpr const char* kWavOverloadC = "nooverload.wav";
constexpr const char* kWavFailureC = "upssucce.wav";
constexpr const char* kWavCommStopC = "connect.wav";
constexpr const char* kWavPowerC = "nocloseups.wav";
constexpr const char* kWavTestC = "testover.wav";

constexpr SettingRow Number(SettingType type, const char* section, const char* key, const char* def,
                            UINT item, UINT command, int order) {
    return {section, key, def, nullptr, item, type, 0, command, order, SettingKey::kNone, 0};
}

// Integer, UINT, float and string rows: section, key, default (nullptr for
// none), item (0 for none), write-back command (0 for none), its position.
constexpr SettingRow Int(const char* section, const char* key, const char* def, UINT item,
                         UINT command = 0, int order = 0) {
    return Number(SettingType::kInt, section, key, def, item, command, order);
}
constexpr SettingRow UInt(const char* section, const char* key, const char* def, UINT item,
                          UINT command = 0, int order = 0) {
    return Number(SettingType::kUInt, section, key, def, item, command, order);
}
constexpr SettingRow Float(const char* section, const char* key, UINT item) {
    return Number(SettingType::kFloat, section, key, nullptr, item, 0, 0);
}
constexpr SettingRow Text(const char* section, const char* key, const char* def, UINT item,
                          int maxLength, UINT command = 0, int order = 0) {
    return {section,   key,     def,   nullptr,           item, SettingType::kString,
            maxLength, command, order, SettingKey::kNone, 0};
}

// A key that no item carries, reachable by its handle.
constexpr SettingRow Named(SettingRow row, SettingKey handle, unsigned flags = 0,
                           const char* readDefault = nullptr) {
    row.handle = handle;
    row.flags |= flags;
    row.readDefault = readDefault;
    return row;
}

// A value read when the key is missing, for a key that a new file does not
// get.
constexpr SettingRow WithReadDefault(SettingRow row, const char* readDefault) {
    row.readDefault = readDefault;
    return row;
}

// A sound or voice file, named without its folder.
constexpr SettingRow Sound(const char* section, const char* key, const char* def, UINT item,
                           UINT command, int order) {
    return Text(section, key, def, item, kTextLimit, command, order).As(SettingForm::kFileName);
}

// A text of the About box, read only.
constexpr SettingRow About(const char* key, SettingKey handle) {
    return Named(Text(kAbout, key, nullptr, 0, kTextLimit), handle, kSettingReadOnly);
}

// Keys of [NETWORK] and [DATABASE], which only the user writes: integers,
// and strings of at most maxLength bytes.
constexpr SettingRow NetInt(const char* key, SettingKey handle, const char* readDefault) {
    return Named(Int(kNetwork, key, nullptr, 0), handle, kSettingNotWrittenByService, readDefault);
}
constexpr SettingRow NetText(const char* key, SettingKey handle, const char* readDefault) {
    return Named(Text(kNetwork, key, nullptr, 0, kTextLimit), handle, kSettingNotWrittenByService,
                 readDefault);
}
constexpr SettingRow Database(const char* key, SettingKey handle, const char* readDefault,
                              int maxLength) {
    return Named(Text(kDatabase, key, nullptr, 0, maxLength), handle, kSettingNotWrittenByService,
                 readDefault);
}

// Keys of [MQTT] and [METRICS], which only the user writes.
constexpr SettingRow UserText(const char* section, const char* key, SettingKey handle,
                              const char* readDefault, int maxLength) {
    return Named(Text(section, key, nullptr, 0, maxLength), handle, kSettingNotWrittenByService,
                 readDefault);
}
constexpr SettingRow UserInt(const char* section, const char* key, SettingKey handle,
                             const char* readDefault) {
    return Named(Int(section, key, nullptr, 0), handle, kSettingNotWrittenByService, readDefault);
}

constexpr UINT kCmdBase = kItemCmdBaseSettings;
constexpr UINT kCmdNet = kItemCmdNetMsgSettings;
constexpr UINT kCmdPopup = kItemCmdPopupSettings;
constexpr UINT kCmdSound = kItemCmdSoundSettings;
constexpr UINT kCmdPager = kItemCmdPagerSettings;
constexpr UINT kCmdSms = kItemCmdSmsSettings;
constexpr UINT kCmdEmail = kItemCmdEmailSettings;
constexpr UINT kCmdVoice = kItemCmdVoiceSettings;
constexpr UINT kCmdPower = kItemCmdPowerSettings;
constexpr UINT kCmdCrisis = kItemCmdCrisisSettings;
constexpr UINT kCmdSignal = kItemCmdSignalSettings;
constexpr UINT kCmdRecord = kItemCmdRecordSettings;
constexpr UINT kCmdNetwork = kItemCmdNetworkSettings;
constexpr UINT kCmdStart = kItemIsStarPm;

using K = SettingKey;
using S = SettingType;
using U = SettingUnit;
using F = SettingForm;

constexpr SettingRow kRows[] = {
    // CONFIG
    Int(kConfig, "link", "1", kItemLink, kCmdBase, 0)
        .In("1..3")
        .Means("how the UPS is reached: 1 local USB, 2 a remote UPS over the network, 3 a local "
               "serial port or automatic"),
    Int(kConfig, "comm", "6", kItemComm, kCmdBase, 2)
        .In("0..255,300..302")
        .Means("local port code: 300 automatic, 301 USB bridge, 302 USB HID power device, n the "
               "serial port COMn, 0 the serial port com names"),
    Int(kConfig, "com", "1", kItemCom, kCmdBase, 1)
        .In("1..255")
        .Means("serial port number, used when comm is 0"),
    Int(kConfig, "baud", "2400", kItemBaud)
        .In("50..4000000", U::kBitsPerSecond)
        .Means("speed of the serial line to the UPS"),
    Text(kConfig, "ip", "127.0.0.1", kItemIp, kTextLimit, kCmdBase, 3)
        .As(F::kWord)
        .Means("address of the computer that serves the remote UPS"),
    Int(kConfig, "usb", "1", kItemUsb).In("0..1").Means("1: the USB link is enabled"),
    Int(kConfig, "language", "0", kItemLanguage).In("0..65535").Means("language code"),
    // NUT's own port for a new file; a file of an earlier version keeps its.
    Int(kConfig, "netport", "3493", kItemNetPort)
        .In("1..65535")
        .Earlier("8259")
        .Means("TCP port of the UPS protocol server, served here and asked of a remote UPS"),
    Int(kConfig, "isnetcontrol", "0", kItemIsNetControl, kCmdBase, 4)
        .In("0..1")
        .Means("1: other computers may monitor this UPS over the network"),
    Text(kConfig, "netver", "", kItemNetVer, kTextLimit, kCmdBase, 5)
        .Secret()
        .Means("password given to the remote UPS's server; empty: the remote UPS is not "
               "monitored"),
    Text(kConfig, "loadver", "", kItemLoadVer, kTextLimit, kCmdBase, 6)
        .Secret()
        .Means("password that monitoring computers must give; empty: the server stays off"),
    Int(kConfig, "isstarpm", "0", kItemIsStarPm, kCmdStart, 0)
        .In("0..1")
        .Means("1: the console starts at logon"),
    Int(kConfig, "functiontype", "1", kItemFunctionType).In("0..65535").Means("function type"),
    Named(Text(kConfig, "soundpath", "sound", 0, kLongText), K::kSoundPath, 0, "sound")
        .Means("folder of the sound files, under the program directory"),
    Named(Text(kConfig, "voicepath", "voice", 0, kLongText), K::kVoicePath, 0, "voice")
        .Means("folder of the voice files, under the program directory"),
    Int(kConfig, "batteryminutes", "0", kItemBatteryMinutes)
        .In("0..9999", U::kMinutes)
        .Means("how long a full battery lasts at half load, for the runtime of a UPS that reports "
               "none; 0: learnt from the discharges in the history"),
    Float("Config", "BatVoltMax", kItemBatVoltMax)
        .In("0..1000", U::kVolts)
        .Means("battery voltage of a full battery, for the charge shown"),

    // POWER
    UInt(kPower, "Issavefile", "0", kItemIsSaveFile, kCmdPower, 0)
        .In("0..1")
        .Means("1: the applications are closed, their documents saved, before the shutdown"),
    UInt(kPower, "iscloseups", "0", kItemIsCloseUps, kCmdPower, 1)
        .In("0..1")
        .Means("1: the UPS is told to turn off during the shutdown"),
    UInt(kPower, "iscloseupstime", "2", kItemIsCloseUpsTime, kCmdPower, 2)
        .In("1..3600", U::kSeconds)
        .Means("delay the UPS is given before it turns off"),
    Int(kPower, "isshowcase", "0", kItemIsShowCase, kCmdPower, 3)
        .In("0..1")
        .Means("1: the list of the documents saved at the last shutdown is shown at start"),
    Text(kPower, "doprogram", "", kItemDoProgram, kLongText, kCmdPower, 4)
        .Means("command line run first in the shutdown (no shell); empty: none"),
    Named(Int(kPower, "proovertime", nullptr, 0), K::kProOverTime)
        .In("0..86400", U::kSeconds)
        .Means("how long the shutdown waits for the doprogram command; 0: until it ends"),
    // how long this computer takes to shut down (seconds): the UPS turn-off
    // of the shutdown sequence waits at least that long
    Named(Int(kPower, "systemshutdowntime", "120", 0), K::kSystemShutdownTime, 0, "120")
        .In("0..3600", U::kSeconds)
        .Means("how long this computer takes to shut down: the UPS's turn-off delay is at least "
               "that long"),
    // how long (seconds) the shutdown sequence waits for the computers that
    // monitor this UPS over the network to leave before it turns the UPS off
    Named(Int(kPower, "monitorwait", "15", 0), K::kMonitorWait, 0, "15")
        .In("0..3600", U::kSeconds)
        .Means("how long the shutdown waits for the computers monitoring this UPS to log out "
               "before it turns the UPS off"),

    // SIGNAL
    UInt(kSignal, "volpolarity", "0", kItemVolPolarity, kCmdSignal, 0)
        .In("0..1")
        .Means("contact-signal UPS: level of the mains-failure line when the mains failed"),
    UInt(kSignal, "batpolarity", "0", kItemBatPolarity, kCmdSignal, 1)
        .In("0..1")
        .Means("contact-signal UPS: level of the battery-low line when the battery is low"),
    UInt(kSignal, "powerpolarity", "1", kItemPowerPolarity, kCmdSignal, 2)
        .In("0..1")
        .Means("contact-signal UPS: level of the turn-off line that turns the UPS off"),

    // CRISIS
    // Any value but 0 has always meant hibernation: a file that says 2
    // must not be read as a power-off.
    UInt(kCrisis, "closetype", "0", kItemCloseType, kCmdCrisis, 0)
        .In("0..65535")
        .Means("how the computer is shut down: 0 power off, any other value hibernate"),
    // On in a new file, with no delay: the battery is nearly empty, and
    // without it a mains failure longer than the battery lasts ends in a
    // dead computer.
    UInt(kCrisis, "islowvolt", "1", kItemIsLowVolt, kCmdCrisis, 1)
        .In("0..1")
        .Means("1: shut down when the UPS runs on a low battery"),
    UInt(kCrisis, "isacfaildelay", "1", kItemIsAcFailDelay, kCmdCrisis, 2)
        .In("0..1")
        .Means("1: shut down when the mains have failed for isacfaildelaytime"),
    UInt(kCrisis, "ispowerpc", "0", kItemIsPowerPc, kCmdCrisis, 3)
        .In("0..1")
        .Means("1: shut down when the UPS announces that it will turn off"),
    UInt(kCrisis, "isbypass", "0", kItemIsBypass, kCmdCrisis, 4)
        .In("0..1")
        .Means("1: shut down when the UPS is on bypass"),
    UInt(kCrisis, "ishot", "0", kItemIsHot, kCmdCrisis, 5)
        .In("0..1")
        .Means("1: shut down when the UPS overheats"),
    UInt(kCrisis, "isoverload", "1", kItemIsOverload, kCmdCrisis, 6)
        .In("0..1")
        .Means("1: shut down when the UPS is overloaded"),
    UInt(kCrisis, "isfailure", "0", kItemIsFailure, kCmdCrisis, 7)
        .In("0..1")
        .Means("1: shut down when the UPS reports a failure"),
    UInt(kCrisis, "iscommstop", "0", kItemIsCommStop, kCmdCrisis, 8)
        .In("0..1")
        .Means("1: shut down when the UPS cannot be reached"),
    UInt(kCrisis, "islowvolttime", "0", kItemIsLowVoltTime, kCmdCrisis, 9)
        .In("0..600", U::kSeconds)
        .Means("countdown before the shutdown on low battery"),
    UInt(kCrisis, "isacfaildelaytime", "2", kItemIsAcFailDelayTime, kCmdCrisis, 10)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on mains failure"),
    UInt(kCrisis, "ispowerpctime", "2", kItemIsPowerPcTime, kCmdCrisis, 11)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown when the UPS will turn off"),
    UInt(kCrisis, "isbypasstime", "2", kItemIsBypassTime, kCmdCrisis, 12)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on bypass"),
    UInt(kCrisis, "ishottime", "2", kItemIsHotTime, kCmdCrisis, 13)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on overheat"),
    UInt(kCrisis, "isoverloadtime", "2", kItemIsOverloadTime, kCmdCrisis, 14)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on overload"),
    UInt(kCrisis, "isfailuretime", "2", kItemIsFailureTime, kCmdCrisis, 15)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on a UPS failure"),
    UInt(kCrisis, "iscommstoptime", "2", kItemIsCommStopTime, kCmdCrisis, 16)
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown when the UPS cannot be reached"),
    UInt(kCrisis, "isbattemp", nullptr, kItemIsBatTemp, kCmdCrisis, 17)
        .In("0..1")
        .Means("1: shut down when the battery charge falls below isbattempper"),
    UInt(kCrisis, "isbattempper", nullptr, kItemIsBatTempPer, kCmdCrisis, 18)
        .In("0..100", U::kPercent)
        .Means("battery charge below which isbattemp shuts down"),
    WithReadDefault(UInt(kCrisis, "isbattemptime", nullptr, kItemIsBatTempTime, kCmdCrisis, 19),
                    "2")
        .In("1..999", U::kMinutes)
        .Means("countdown before the shutdown on low battery charge"),
    UInt(kCrisis, "isruntime", "0", kItemIsRuntime, kCmdCrisis, 20)
        .In("0..1")
        .Means("1: shut down when the runtime left on battery falls below isruntimemin"),
    UInt(kCrisis, "isruntimemin", "5", kItemIsRuntimeMin, kCmdCrisis, 21)
        .In("1..999", U::kMinutes)
        .Means("runtime left on battery below which isruntime shuts down"),
    UInt(kCrisis, "isruntimetime", "1", kItemIsRuntimeTime, kCmdCrisis, 22)
        .In("0..999", U::kMinutes)
        .Means("countdown before the shutdown on low runtime; 0: at once"),

    // WARNING: channel switches
    UInt(kWarning, "iswindow", "1", kItemIsWindow, kCmdPopup, 0)
        .In("0..1")
        .Means("1: warnings pop up on the desktop"),
    UInt(kWarning, "issound", "1", kItemIsSound, kCmdSound, 0)
        .In("0..1")
        .Means("1: warnings sound on this computer"),
    UInt(kWarning, "isbp", "0", kItemIsBp, kCmdPager, 0)
        .In("0..1")
        .Means("1: warnings page the receivers through a modem"),
    UInt(kWarning, "isemail", "0", kItemIsEmail, kCmdEmail, 0)
        .In("0..1")
        .Means("1: warnings are sent by e-mail"),
    UInt(kWarning, "Issms", "0", kItemIsSms, kCmdSms, 0)
        .In("0..1")
        .Means("1: warnings are sent by SMS"),
    UInt(kWarning, "isbroadcast", "0", kItemIsBroadcast, kCmdNet, 0)
        .In("0..1")
        .Means("1: warnings are sent as network messages"),
    UInt(kWarning, "istel", "0", kItemIsTel, kCmdVoice, 0)
        .In("0..1")
        .Means("1: warnings are spoken on the telephone"),
    // pager
    UInt(kWarning, "bpcom", "2", kItemBpCom, kCmdPager, 1)
        .In("1..255")
        .Means("serial port number of the pager modem"),
    UInt(kWarning, "isbpvolt", "0", kItemIsBpVolt, kCmdPager, 2)
        .In("0..1")
        .Means("1: page on mains failure"),
    UInt(kWarning, "isbpbat", "0", kItemIsBpBat, kCmdPager, 3)
        .In("0..1")
        .Means("1: page on low battery"),
    UInt(kWarning, "isbpbypass", "0", kItemIsBpBypass, kCmdPager, 4)
        .In("0..1")
        .Means("1: page on bypass"),
    UInt(kWarning, "isbphot", "0", kItemIsBpHot, kCmdPager, 5)
        .In("0..1")
        .Means("1: page on overheat"),
    UInt(kWarning, "isbpoverload", "0", kItemIsBpOverload, kCmdPager, 6)
        .In("0..1")
        .Means("1: page on overload"),
    UInt(kWarning, "isbpfailure", "0", kItemIsBpFailure, kCmdPager, 7)
        .In("0..1")
        .Means("1: page on a UPS failure"),
    UInt(kWarning, "isbpcommstop", "0", kItemIsBpCommStop, kCmdPager, 8)
        .In("0..1")
        .Means("1: page when the UPS cannot be reached"),
    UInt(kWarning, "isbppower", "0", kItemIsBpPower, kCmdPager, 9)
        .In("0..1")
        .Means("1: page when the UPS will turn off"),
    UInt(kWarning, "isbptest", "0", kItemIsBpTest, kCmdPager, 10)
        .In("0..1")
        .Means("1: page on a battery test"),
    UInt(kWarning, "bpvolt", "0", kItemBpVolt, kCmdPager, 11)
        .In(kPagerCodes)
        .Means("pager code sent on mains failure"),
    UInt(kWarning, "bpbat", "0", kItemBpBat, kCmdPager, 12)
        .In(kPagerCodes)
        .Means("pager code sent on low battery"),
    UInt(kWarning, "bpbypass", "0", kItemBpBypass, kCmdPager, 13)
        .In(kPagerCodes)
        .Means("pager code sent on bypass"),
    UInt(kWarning, "bphot", "0", kItemBpHot, kCmdPager, 14)
        .In(kPagerCodes)
        .Means("pager code sent on overheat"),
    UInt(kWarning, "bpoverload", "0", kItemBpOverload, kCmdPager, 15)
        .In(kPagerCodes)
        .Means("pager code sent on overload"),
    UInt(kWarning, "bpfailure", "0", kItemBpFailure, kCmdPager, 16)
        .In(kPagerCodes)
        .Means("pager code sent on a UPS failure"),
    UInt(kWarning, "bpcommstop", "0", kItemBpCommStop, kCmdPager, 17)
        .In(kPagerCodes)
        .Means("pager code sent when the UPS cannot be reached"),
    UInt(kWarning, "bppower", "0", kItemBpPower, kCmdPager, 18)
        .In(kPagerCodes)
        .Means("pager code sent when the UPS will turn off"),
    UInt(kWarning, "bptest", "0", kItemBpTest, kCmdPager, 19)
        .In(kPagerCodes)
        .Means("pager code sent on a battery test"),
    UInt(kWarning, "bpvoltcancel", "0", kItemBpVoltCancel, kCmdPager, 20)
        .In(kPagerCodes)
        .Means("pager code sent when the mains return"),
    UInt(kWarning, "bpbatcancel", "0", kItemBpBatCancel, kCmdPager, 21)
        .In(kPagerCodes)
        .Means("pager code sent when the battery is no longer low"),
    UInt(kWarning, "bpbypasscancel", "0", kItemBpBypassCancel, kCmdPager, 22)
        .In(kPagerCodes)
        .Means("pager code sent when the bypass ends"),
    UInt(kWarning, "bphotcancel", "0", kItemBpHotCancel, kCmdPager, 23)
        .In(kPagerCodes)
        .Means("pager code sent when the overheat ends"),
    UInt(kWarning, "bpoverloadcancel", "0", kItemBpOverloadCancel, kCmdPager, 24)
        .In(kPagerCodes)
        .Means("pager code sent when the overload ends"),
    UInt(kWarning, "bpfailurecancel", "0", kItemBpFailureCancel, kCmdPager, 25)
        .In(kPagerCodes)
        .Means("pager code sent when the UPS failure ends"),
    UInt(kWarning, "bpcommstopcancel", "0", kItemBpCommStopCancel, kCmdPager, 26)
        .In(kPagerCodes)
        .Means("pager code sent when the UPS can be reached again"),
    UInt(kWarning, "bppowercancel", "0", kItemBpPowerCancel, kCmdPager, 27)
        .In(kPagerCodes)
        .Means("pager code sent when the UPS's turn-off is cancelled"),
    UInt(kWarning, "bptestcancel", "0", kItemBpTestCancel, kCmdPager, 28)
        .In(kPagerCodes)
        .Means("pager code sent when the battery test ends"),
    // network message and e-mail
    Int(kWarning, "broadcastnum", "1", kItemBroadcastNum, kCmdNet, 1)
        .In("1..100")
        .Means("how many times a network message is sent"),
    Text(kWarning, "smtpaddr", "localhost", kItemSmtpAddr, kTextLimit, kCmdEmail, 2)
        .As(F::kWord)
        .Means("SMTP server: a host, host:port or an smtp:// or smtps:// URL"),
    Text(kWarning, "sendemaill", "", kItemSendEmaill, kTextLimit, kCmdEmail, 3)
        .Means("sender address of the warning e-mails"),
    Int(kWarning, "isattestation", "1", kItemIsAttestation, kCmdEmail, 1)
        .In("0..1")
        .Means("1: log in to the SMTP server with emailuser and emailpwd"),
    Text(kWarning, "emailuser", "", kItemEmailUser, kTextLimit, kCmdEmail, 4)
        .Means("user name on the SMTP server"),
    Text(kWarning, "emailpwd", "", kItemEmailPwd, kTextLimit, kCmdEmail, 5)
        .Secret()
        .Means("password on the SMTP server"),
    // SMS
    Int(kWarning, "issmsmode", "0", kItemIsSmsMode, kCmdSms, 1)
        .In("0..1")
        .Means("how SMS are sent: 0 through a GSM modem, 1 through a web gateway"),
    Int(kWarning, "mobilecom", "3", kItemMobileCom, kCmdSms, 3)
        .In("1..255")
        .Means("serial port number of the GSM modem"),
    Int(kWarning, "combaud", "9600", kItemComBaud, kCmdSms, 4)
        .In("1..10000000", U::kBitsPerSecond)
        .Means("speed of the GSM modem's serial line"),
    Text(kWarning, "notecenter", "+8613800250000", kItemNoteCenter, kTextLimit, kCmdSms, 5)
        .As(F::kWord)
        .Means("number of the SMS service centre"),
    Int(kWarning, "islinknet", "0", kItemIsLinkNet, kCmdSms, 2)
        .In("0..1")
        .Means("1: dial up before sending through the web gateway"),
    Text(kWarning, "dialtel", "", kItemDialTel, kTextLimit, kCmdSms, 6).Means("dial-up number"),
    Text(kWarning, "dialuser", "", kItemDialUser, kTextLimit, kCmdSms, 7)
        .Means("dial-up user name"),
    Text(kWarning, "dialpass", "", kItemDialPass, kTextLimit, kCmdSms, 8)
        .Secret()
        .Means("dial-up password"),
    Text(kWarning, "url", "", kItemUrl, kLongText, kCmdSms, 9)
        .As(F::kWord)
        .Means("address of the SMS web gateway"),
    Text(kWarning, "urluser", "", kItemUrlUser, kTextLimit, kCmdSms, 10)
        .Means("user name at the SMS web gateway"),
    Text(kWarning, "urlpass", "", kItemUrlPass, kTextLimit, kCmdSms, 11)
        .Secret()
        .Means("password at the SMS web gateway"),
    Text(kWarning, "urlext", "", kItemUrlExt, kLongText, kCmdSms, 12)
        .Means("further parameters posted to the SMS web gateway"),
    // sound
    Int(kWarning, "sounddegree", "1", kItemSoundDegree, kCmdSound, 1)
        .In("0..100")
        .Means("how many times a warning sound is played"),
    Sound(kWarning, "soundfilevolt", kWavVolt, kItemSoundFileVolt, kCmdSound, 2)
        .Means("sound file played on mains failure"),
    Sound(kWarning, "soundfilebat", kWavBat, kItemSoundFileBat, kCmdSound, 3)
        .Means("sound file played on low battery"),
    Sound(kWarning, "soundfilebypass", kWavBypass, kItemSoundFileBypass, kCmdSound, 4)
        .Means("sound file played on bypass"),
    Sound(kWarning, "soundfilehot", kWavHot, kItemSoundFileHot, kCmdSound, 5)
        .Means("sound file played on overheat"),
    Sound(kWarning, "soundoverload", kWavOverload, kItemSoundOverload, kCmdSound, 6)
        .Means("sound file played on overload"),
    Sound(kWarning, "soundfilefailure", kWavFailure, kItemSoundFileFailure, kCmdSound, 7)
        .Means("sound file played on a UPS failure"),
    Sound(kWarning, "soundfilecommstop", kWavCommStop, kItemSoundFileCommStop, kCmdSound, 8)
        .Means("sound file played when the UPS cannot be reached"),
    Sound(kWarning, "soundfilepower", kWavPower, kItemSoundFilePower, kCmdSound, 9)
        .Means("sound file played when the UPS will turn off"),
    Sound(kWarning, "soundfiletest", kWavTest, kItemSoundFileTest, kCmdSound, 10)
        .Means("sound file played on a battery test"),
    Sound(kWarning, "soundfilevoltc", kWavVoltC, kItemSoundFileVoltC, kCmdSound, 11)
        .Means("sound file played when the mains return"),
    Sound(kWarning, "soundfilebatc", kWavBatC, kItemSoundFileBatC, kCmdSound, 12)
        .Means("sound file played when the battery is no longer low"),
    Sound(kWarning, "soundfilebypassc", kWavBypassC, kItemSoundFileBypassC, kCmdSound, 13)
        .Means("sound file played when the bypass ends"),
    Sound(kWarning, "soundfilehotc", kWavHotC, kItemSoundFileHotC, kCmdSound, 14)
        .Means("sound file played when the overheat ends"),
    Sound(kWarning, "soundoverloadc", kWavOverloadC, kItemSoundOverloadC, kCmdSound, 15)
        .Means("sound file played when the overload ends"),
    Sound(kWarning, "soundfilefailurec", kWavFailureC, kItemSoundFileFailureC, kCmdSound, 16)
        .Means("sound file played when the UPS failure ends"),
    Sound(kWarning, "soundfilecommstopc", kWavCommStopC, kItemSoundFileCommStopC, kCmdSound, 17)
        .Means("sound file played when the UPS can be reached again"),
    Sound(kWarning, "soundfilepowerc", kWavPowerC, kItemSoundFilePowerC, kCmdSound, 18)
        .Means("sound file played when the UPS's turn-off is cancelled"),
    Sound(kWarning, "soundfiletestc", kWavTestC, kItemSoundFileTestC, kCmdSound, 19)
        .Means("sound file played when the battery test ends"),
    // voice
    Int(kWarning, "telline", "-1", kItemTelLine, kCmdVoice, 1)
        .In("-1..255")
        .Means("voice modem of the telephone warnings, as listed by the dialog; -1: none"),
    Sound(kWarning, "telfilevolt", kWavVolt, kItemTelFileVolt, kCmdVoice, 2)
        .Means("voice file spoken on mains failure"),
    Sound(kWarning, "telfilebat", kWavBat, kItemTelFileBat, kCmdVoice, 3)
        .Means("voice file spoken on low battery"),
    Sound(kWarning, "telfilebypass", kWavBypass, kItemTelFileBypass, kCmdVoice, 4)
        .Means("voice file spoken on bypass"),
    Sound(kWarning, "telfilehot", kWavHot, kItemTelFileHot, kCmdVoice, 5)
        .Means("voice file spoken on overheat"),
    Sound(kWarning, "teloverload", kWavOverload, kItemTelOverload, kCmdVoice, 6)
        .Means("voice file spoken on overload"),
    Sound(kWarning, "telfilefailure", kWavFailure, kItemTelFileFailure, kCmdVoice, 7)
        .Means("voice file spoken on a UPS failure"),
    Sound(kWarning, "telfilecommstop", kWavCommStop, kItemTelFileCommStop, kCmdVoice, 8)
        .Means("voice file spoken when the UPS cannot be reached"),
    Sound(kWarning, "telfilepower", kWavPower, kItemTelFilePower, kCmdVoice, 9)
        .Means("voice file spoken when the UPS will turn off"),
    Sound(kWarning, "telfiletest", kWavTest, kItemTelFileTest, kCmdVoice, 10)
        .Means("voice file spoken on a battery test"),
    Sound(kWarning, "telfilevoltc", kWavVoltC, kItemTelFileVoltC, kCmdVoice, 11)
        .Means("voice file spoken when the mains return"),
    Sound(kWarning, "telfilebatc", kWavBatC, kItemTelFileBatC, kCmdVoice, 12)
        .Means("voice file spoken when the battery is no longer low"),
    Sound(kWarning, "telfilebypassc", kWavBypassC, kItemTelFileBypassC, kCmdVoice, 13)
        .Means("voice file spoken when the bypass ends"),
    Sound(kWarning, "telfilehotc", kWavHotC, kItemTelFileHotC, kCmdVoice, 14)
        .Means("voice file spoken when the overheat ends"),
    Sound(kWarning, "teloverloadc", kWavOverloadC, kItemTelOverloadC, kCmdVoice, 15)
        .Means("voice file spoken when the overload ends"),
    Sound(kWarning, "telfilefailurec", kWavFailureC, kItemTelFileFailureC, kCmdVoice, 16)
        .Means("voice file spoken when the UPS failure ends"),
    Sound(kWarning, "telfilecommstopc", kWavCommStopC, kItemTelFileCommStopC, kCmdVoice, 17)
        .Means("voice file spoken when the UPS can be reached again"),
    Sound(kWarning, "telfilepowerc", kWavPowerC, kItemTelFilePowerC, kCmdVoice, 18)
        .Means("voice file spoken when the UPS's turn-off is cancelled"),
    Sound(kWarning, "telfiletestc", kWavTestC, kItemTelFileTestC, kCmdVoice, 19)
        .Means("voice file spoken when the battery test ends"),
    // timing
    UInt(kWarning, "idletime", "30", kItemIdleTime)
        .In("0..86400")
        .Means("idle passes of a warning channel before it closes its device"),
    // Continuous polling in a new file: a mains failure is seen at the
    // line's own pace (a warning goes out at most once per warninterval, so a
    // flapping line does not multiply them); a file of an earlier version
    // keeps its interval.
    UInt(kWarning, "scantime", "0", kItemScanTime)
        .In("0..3600", U::kSeconds)
        .Earlier("2")
        .Means("pause between two readings of the UPS; 0: read continuously"),
    UInt(kWarning, "commstopdegree", "2", kItemCommStopDegree)
        .In("1..100")
        .Means("failed readings in a row before the UPS counts as unreachable"),
    // the configuration dialogs' own key; the service never writes it
    Named(Int(kWarning, "SMSCenterDefault", nullptr, 0), K::kSmsCenterDefault,
          kSettingNotWrittenByService, "0")
        .In("0..1")
        .Means("1: the SMS dialog uses the modem's own service centre"),
    // the senders' transports: the network message's UDP port and broadcast
    // address, the ALSA playback device, the e-mail and web-gateway time-out
    // (seconds) and the authorities that their TLS certificates are checked
    // against (empty: the system's)
    Named(Int(kWarning, "netmsgport", "8260", 0), K::kNetMsgPort, 0, "8260")
        .In("1..65535")
        .Means("UDP port of the network messages, sent and listened on"),
    Named(Text(kWarning, "netmsgbroadcast", "255.255.255.255", 0, kTextLimit), K::kNetMsgBroadcast,
          0, "255.255.255.255")
        .As(F::kWord)
        .Means("address a network message to all (\"*\") is sent to"),
    Named(Text(kWarning, "sounddevice", "default", 0, kTextLimit), K::kSoundDevice, 0, "default")
        .As(F::kWord)
        .Means("ALSA device the sounds are played on"),
    Named(Int(kWarning, "sendtimeout", "30", 0), K::kSendTimeout, 0, "30")
        .In("1..3600", U::kSeconds)
        .Means("longest an e-mail or a web-gateway SMS may take to send"),
    Named(Int(kWarning, "warninterval", "60", 0), K::kWarnInterval, 0, "60")
        .In("0..86400", U::kSeconds)
        .Means("shortest time between two warnings of the same event on the same channel, "
               "and between two journal lines of one kind about it; the repeats in between "
               "go out counted in one when it is over (0: every one goes out at once)"),
    Named(Text(kWarning, "cafile", "", 0, kLongText), K::kCaFile)
        .As(F::kPath)
        .Means("file of the authorities the servers' TLS certificates are checked against; "
               "empty: the system's"),
    Named(Int(kWarning, "commandtimeout", "30", 0), K::kCommandTimeout, 0, "30")
        .In("1..3600", U::kSeconds)
        .Means("longest a command receiver's program may run before it is ended"),

    // RECORD
    // On in a new file: an event database that records nothing by default
    // is not what a user of one expects.
    Int(kRecord, "isaffair", "1", kItemRecordEvents, kCmdRecord, 2)
        .In("0..1")
        .Means("1: events are recorded in the database"),
    Int(kRecord, "isrecord", "0", kItemIsRecord, kCmdRecord, 0)
        .In("0..1")
        .Means("1: measurements are recorded (switched on from the console during a run)"),
    UInt(kRecord, "affairmax", "200", kItemAffairMax)
        .In("1..100000000")
        .Means("most events kept in the database"),
    UInt(kRecord, "recordmax", "200", kItemRecordMax)
        .In("1..100000000")
        .Means("most measurements kept in the database"),
    UInt(kRecord, "recordspace", "5", kItemRecordSpace, kCmdRecord, 1)
        .In("1..600", U::kMinutes)
        .Means("interval between two recorded measurements"),
    UInt(kRecord, "recorddate", "7", kItemRecordDate, kCmdRecord, 3)
        .In("0..36500", U::kDays)
        .Means("how long measurements are kept; 0: for ever"),

    // ABOUT
    About("version", K::kVersion).Means("version shown in the About box and the tray tip"),
    About("CompanyName", K::kCompanyName).Means("maker's name shown in the About box"),
    About("CompanyEmail", K::kCompanyEmail).Means("maker's address shown in the About box"),
    About("Email", K::kEmail).Means("support address shown in the About box"),
    About("CompanyService", K::kCompanyService).Means("service line shown in the About box"),
    About("Copyright", K::kCopyright).Means("copyright shown in the About box"),
    About("Technic", K::kTechnic).Means("technical contact shown in the About box"),

    // Console only: the link choices offered and whether the UPS settings show.
    Named(Int(kSeting, "AUTO", nullptr, 0), K::kSetingAuto, kSettingNotWrittenByService, "0")
        .In("0..1")
        .Means("1: the console offers the automatic link"),
    Named(Int(kSeting, "USB", nullptr, 0), K::kSetingUsb, kSettingNotWrittenByService, "1")
        .In("0..1")
        .Means("1: the console offers the USB link"),
    Named(Int(kSeting, "COM", nullptr, 0), K::kSetingCom, kSettingNotWrittenByService, "0")
        .In("0..1")
        .Means("1: the console offers the serial link"),
    Named(Int(kSeting, "AutoRemote", nullptr, 0), K::kSetingAutoRemote, kSettingNotWrittenByService,
          "1")
        .In("0..1")
        .Means("1: the console offers the remote UPS beside the automatic link"),
    Named(Int(kSeting, "USBRemote", nullptr, 0), K::kSetingUsbRemote, kSettingNotWrittenByService,
          "1")
        .In("0..1")
        .Means("1: the console offers the remote UPS beside the USB link"),
    Named(Int(kSeting, "COMRemote", nullptr, 0), K::kSetingComRemote, kSettingNotWrittenByService,
          "1")
        .In("0..1")
        .Means("1: the console offers the remote UPS beside the serial link"),
    Named(Int(kView, "IsviewUpsSetting", nullptr, 0), K::kViewIsViewUpsSetting,
          kSettingNotWrittenByService, "1")
        .In("0..1")
        .Means("1: the console shows the UPS settings"),
    // What the UPS reports through: 0 measurements (a protocol), 1 contact
    // signals. The UPS module picks its driver by it and the dialogs their
    // pages; nobody writes it but the user.
    Named(Int(kConfig, "upstype", nullptr, 0), K::kUpsType, kSettingNotWrittenByService, "0")
        .In("0..1")
        .Means("what the UPS reports through: 0 a protocol with measurements, 1 contact signals"),

    // NETWORK: the protocol server (isnetcontrol) and the remote UPS link
    // (link 2); nobody writes these keys but the user, save the addresses,
    // the certificate and the remote link's TLS, which the dialog sets.
    WithReadDefault(Text(kNetwork, "listen", nullptr, kItemNetListen, kTextLimit, kCmdNetwork, 0),
                    "0.0.0.0")
        .Means("addresses the protocol server listens on, IPv4 or IPv6, separated by blanks or "
               "commas (127.0.0.1 ::1); 0.0.0.0: all IPv4 addresses, ::: all IPv6 ones"),
    NetInt("anonymous", K::kNetAnonymous, "0")
        .In("0..1")
        .Means("1: clients may read the UPS's values without logging in"),
    NetInt("instcmd", K::kNetInstCmd, "0")
        .In("0..1")
        .Means("1: logged-in clients may run the UPS's instant commands"),
    NetInt("maxclients", K::kNetMaxClients, "1024")
        .In("1..65536")
        .Means("connections the protocol server holds at once"),
    NetInt("maxperaddress", K::kNetMaxPerAddress, "16")
        .In("1..65536")
        .Means("connections of one address that have not logged in yet"),
    NetInt("logintimeout", K::kNetLoginTimeout, "10")
        .In("1..300", U::kSeconds)
        .Means("time a connection has to log in"),
    NetInt("faildelay", K::kNetFailDelay, "1")
        .In("0..60", U::kSeconds)
        .Means("wait of an address after a wrong password before its next one is judged; "
               "doubled after each further one"),
    NetInt("faildelaymax", K::kNetFailDelayMax, "30")
        .In("0..3600", U::kSeconds)
        .Means("longest wait after a wrong password"),
    NetInt("blockafter", K::kNetBlockAfter, "10")
        .In("0..1000")
        .Means("wrong passwords in a row that block the address; 0: never blocked"),
    NetInt("blocktime", K::kNetBlockTime, "10")
        .In("1..1440", U::kMinutes)
        .Means("how long a blocked address's connections are refused"),
    NetText("upsname", K::kNetUpsName, nullptr)
        .As(F::kName)
        .Means("name this UPS is served under (empty: ups), or the remote server's UPS that this "
               "computer monitors (empty: the server's first)"),
    NetText("broadcast", K::kNetBroadcast, "255.255.255.255")
        .As(F::kWord)
        .Means("address the search for UPS servers is sent to"),
    NetText("username", K::kNetUserName, "monitor")
        .As(F::kWord)
        .Means("user name given to the remote UPS's server"),
    Named(Text(kNetwork, "usersfile", nullptr, 0, kLongText), K::kNetUsersFile,
          kSettingNotWrittenByService)
        .As(F::kPath)
        .Means("accounts of the protocol server (users, crypt(3) password hashes, roles, "
               "rights), a file only root may read; empty: ampwarden.users beside this file"),
    Text(kNetwork, "certfile", nullptr, kItemNetCertFile, kLongText, kCmdNetwork, 1)
        .As(F::kPath)
        .Means("PEM certificate chain with which the protocol server offers STARTTLS; empty: "
               "no TLS"),
    Text(kNetwork, "keyfile", nullptr, kItemNetKeyFile, kLongText, kCmdNetwork, 2)
        .As(F::kPath)
        .Means("PEM key of that certificate, a file only root may read"),
    WithReadDefault(Int(kNetwork, "remotetls", nullptr, kItemNetRemoteTls, kCmdNetwork, 3), "0")
        .In("0..1")
        .Means("1: the remote UPS is read over TLS only (STARTTLS), its server's certificate "
               "checked"),
    Text(kNetwork, "remotecafile", nullptr, kItemNetRemoteCaFile, kLongText, kCmdNetwork, 4)
        .As(F::kPath)
        .Means("authorities the remote server's certificate is checked against; empty: the "
               "system's"),
    Text(kNetwork, "remotecertname", nullptr, kItemNetRemoteCertName, kTextLimit, kCmdNetwork, 5)
        .As(F::kWord)
        .Means("name or address the remote server's certificate must carry; empty: CONFIG ip"),

    // DATABASE: the embedded file or a MariaDB/MySQL server.
    Database("backend", K::kDbBackend, "sqlite", kLongText)
        .As(F::kChoice, "sqlite|mysql|mariadb")
        .Means("where events and measurements are kept: the embedded file or a MariaDB server"),
    Database("name", K::kDbName, nullptr, kLongText)
        .Means("the embedded file (beside the programs unless absolute; empty: gridwarden.mdb), "
               "or the server's database"),
    Database("host", K::kDbHost, nullptr, kTextLimit)
        .As(F::kWord)
        .Means("host of the database server; empty: this computer"),
    Named(Int(kDatabase, "port", nullptr, 0), K::kDbPort, kSettingNotWrittenByService, "0")
        .In("0..65535")
        .Means("TCP port of the database server; 0: the client's default"),
    Database("user", K::kDbUser, nullptr, kTextLimit).Means("user name on the database server"),
    Database("password", K::kDbPassword, nullptr, kTextLimit)
        .Secret()
        .Means("password on the database server"),
    Database("journal", K::kDbJournal, "delete", kTextLimit)
        .As(F::kChoice, "delete|wal")
        .Means("journal of the embedded file: delete (a rollback journal) or wal"),

    // PORTS: COM7=/dev/ttyUSB0 gives serial port 7 that device; an unmapped
    // port n is /dev/ttyS<n-1>. Only the user writes these keys.
    Named(Text(kPorts, "COM", nullptr, 0, kLongText), K::kPortDevice,
          kSettingNotWrittenByService | kSettingNumberedKey)
        .As(F::kPath)
        .Means("device of serial port n (COMn=/dev/ttyUSB0); unmapped: /dev/ttyS(n-1)"),

    // MQTT: the state, values, events, countdown and shutdown steps go to a
    // broker, with Home Assistant's discovery; off while no broker is named.
    UserText(kMqtt, "broker", K::kMqttBroker, nullptr, kLongText)
        .As(F::kWord)
        .Means("broker to publish to: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: none"),
    UserText(kMqtt, "clientid", K::kMqttClientId, nullptr, kTextLimit)
        .As(F::kWord)
        .Means("client id given to the broker; empty: ampwarden-HOST"),
    UserText(kMqtt, "user", K::kMqttUser, nullptr, kTextLimit)
        .Means("user name given to the broker; empty: none"),
    UserText(kMqtt, "password", K::kMqttPassword, nullptr, kTextLimit)
        .Secret()
        .Means("password given to the broker"),
    UserText(kMqtt, "cafile", K::kMqttCaFile, nullptr, kLongText)
        .As(F::kPath)
        .Means("authorities an mqtts:// broker's certificate is checked against; empty: the "
               "system's"),
    UserText(kMqtt, "prefix", K::kMqttPrefix, nullptr, kTextLimit)
        .As(F::kWord)
        .Means("topic prefix of the messages; empty: ampwarden/HOST"),
    UserInt(kMqtt, "discovery", K::kMqttDiscovery, "1")
        .In("0..1")
        .Means("1: Home Assistant's discovery messages make the UPS a device there"),
    UserText(kMqtt, "discoveryprefix", K::kMqttDiscoveryPrefix, "homeassistant", kTextLimit)
        .As(F::kWord)
        .Means("topic prefix of the discovery messages"),
    UserInt(kMqtt, "commands", K::kMqttCommands, "0")
        .In("0..1")
        .Means("1: the battery tests and the beeper may be asked for on PREFIX/command/CLIENTID"),
    UserText(kMqtt, "commandclients", K::kMqttCommandClients, nullptr, kLongText)
        .As(F::kWord)
        .Means("client ids whose command topics are heard, separated by \",\" (the broker's "
               "ACL must let each write only its own)"),

    // METRICS: the Prometheus text endpoint; off while no address is named.
    UserText(kMetrics, "listen", K::kMetricsListen, nullptr, kTextLimit)
        .As(F::kWord)
        .Means("address and port /metrics is served on (127.0.0.1:9199); empty: none"),
};

constexpr std::size_t kRowCount = std::size(kRows);

using ovtext::SameName;

// Mistakes in the rows above are caught by the build: a second row for one
// item, section/key or handle, or a write-back list with a gap or a repeat.
constexpr bool RowsAreUnique() {
    for (std::size_t i = 0; i < kRowCount; ++i) {
        for (std::size_t j = i + 1; j < kRowCount; ++j) {
            const SettingRow& a = kRows[i];
            const SettingRow& b = kRows[j];
            if ((a.item != 0 && a.item == b.item) ||
                (a.handle != K::kNone && a.handle == b.handle) ||
                (SameName(a.section, b.section) && SameName(a.key, b.key)) ||
                (a.writeBack != 0 && a.writeBack == b.writeBack && a.writeOrder == b.writeOrder)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(RowsAreUnique());

constexpr bool WriteOrdersHaveNoGaps() {
    for (const SettingRow& row : kRows) {
        if (row.writeBack == 0) {
            continue;
        }
        int count = 0;
        for (const SettingRow& other : kRows) {
            count += other.writeBack == row.writeBack ? 1 : 0;
        }
        if (row.writeOrder < 0 || row.writeOrder >= count) {
            return false;
        }
    }
    return true;
}
static_assert(WriteOrdersHaveNoGaps());

// A key that no item carries needs a handle to be found by, and only those.
constexpr bool HandlesMatchItems() {
    for (const SettingRow& row : kRows) {
        const bool publishedOnChannel = row.item != 0;
        if (publishedOnChannel == (row.handle != K::kNone)) {
            return false;
        }
    }
    return true;
}
static_assert(HandlesMatchItems());

// Every value a row can fall back to is one its own checks allow: a number in
// its range (which every number row has, within the type), a string of its
// length and form. A default the reader would refuse could never be used.
constexpr bool FallbackIsAllowed(const SettingRow& row) {
    using namespace settingrange;
    const std::string_view fallback = FallbackText(row);
    if (row.type == S::kString) {
        return row.maxLength > 0 && fallback.size() <= static_cast<std::size_t>(row.maxLength) &&
               (row.form != F::kChoice || row.range != nullptr) &&
               FormHolds(row.form, row.range != nullptr ? row.range : "", fallback);
    }
    if (row.range == nullptr || row.form != F::kText) {
        return false;
    }
    const long long lowest = row.type == S::kInt ? INT_MIN : 0;
    bool fits = true;
    if (!ForEachSpan(row.range, [&](const Span& span) {
            fits = fits && span.low >= lowest && span.high <= INT_MAX;
        })) {
        return false;
    }
    std::size_t pos = 0;
    long long value = 0;
    return fits && ReadInteger(fallback, pos, value) && pos == fallback.size() &&
           RangeHolds(row.range, value);
}

constexpr bool FallbacksAreAllowed() {
    for (const SettingRow& row : kRows) {
        if (!FallbackIsAllowed(row)) {
            return false;
        }
        if ((row.flags & kSettingNumberedKey) != 0 && row.handle == K::kNone) {
            return false;
        }
    }
    return true;
}
static_assert(FallbacksAreAllowed(), "a row without a range, or whose default it refuses");

struct WriteBackList {
    UINT command;
    std::vector<const SettingRow*> rows;
};

const std::vector<WriteBackList>& WriteBackLists() {
    static const std::vector<WriteBackList> lists = [] {
        std::vector<WriteBackList> result;
        for (const SettingRow& row : kRows) {
            if (row.writeBack == 0) {
                continue;
            }
            auto it = std::find_if(result.begin(), result.end(), [&](const WriteBackList& l) {
                return l.command == row.writeBack;
            });
            if (it == result.end()) {
                result.push_back({row.writeBack, {}});
                it = result.end() - 1;
            }
            it->rows.push_back(&row);
        }
        for (WriteBackList& list : result) {
            std::sort(list.rows.begin(), list.rows.end(),
                      [](const SettingRow* a, const SettingRow* b) {
                          return a->writeOrder < b->writeOrder;
                      });
        }
        return result;
    }();
    return lists;
}

}  // namespace

std::span<const SettingRow> SettingsTable() {
    return {kRows, kRowCount};
}

const SettingRow* FindSetting(std::string_view section, std::string_view key) {
    for (const SettingRow& row : kRows) {
        if (!SameName(row.section, section)) {
            continue;
        }
        if ((row.flags & kSettingNumberedKey) != 0) {
            if (NumberOfKey(row, key) > 0) {
                return &row;
            }
        } else if (SameName(row.key, key)) {
            return &row;
        }
    }
    return nullptr;
}

int NumberOfKey(const SettingRow& row, std::string_view key) {
    const std::string_view prefix = row.key;
    if ((row.flags & kSettingNumberedKey) == 0 || key.size() <= prefix.size() ||
        !SameName(key.substr(0, prefix.size()), prefix)) {
        return 0;
    }
    std::string_view digits = key.substr(prefix.size());
    if (digits.front() == '0' || digits.size() > 9) {
        return 0;
    }
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string NumberedKey(const SettingRow& row, int n) {
    return std::string(row.key) + std::to_string(n);
}

const SettingRow* FindSetting(UINT item) {
    if (item == 0) {
        return nullptr;
    }
    for (const SettingRow& row : kRows) {
        if (row.item == item) {
            return &row;
        }
    }
    return nullptr;
}

const SettingRow* FindSetting(SettingKey handle) {
    if (handle == K::kNone) {
        return nullptr;
    }
    for (const SettingRow& row : kRows) {
        if (row.handle == handle) {
            return &row;
        }
    }
    return nullptr;
}

std::span<const SettingRow* const> WriteBackSettings(UINT command) {
    if (command == 0) {
        return {};
    }
    for (const WriteBackList& list : WriteBackLists()) {
        if (list.command == command) {
            return list.rows;
        }
    }
    return {};
}

namespace {

// Every key that has a default, section by section in the order CONFIG,
// POWER, SIGNAL, CRISIS, WARNING, RECORD, keys in table order.
std::vector<ProfileSection> DefaultSections(bool existing) {
    static constexpr const char* kOrder[] = {kConfig, kPower, kSignal, kCrisis, kWarning, kRecord};
    std::vector<ProfileSection> sections;
    for (const char* section : kOrder) {
        std::vector<std::pair<std::string, std::string>> values;
        for (const SettingRow& row : kRows) {
            if (row.defaultText != nullptr && SameName(row.section, section)) {
                values.emplace_back(row.key, existing && row.earlierDefault != nullptr
                                                 ? row.earlierDefault
                                                 : row.defaultText);
            }
        }
        sections.emplace_back(section, std::move(values));
    }
    return sections;
}

}  // namespace

int WriteDefaultSettings(const std::string& file) {
    // One replacement of the file for all sections: a file cut short after
    // its first sections would never be completed, as it then exists.
    return OvWriteProfileSections(DefaultSections(false), file.c_str());
}

int CompleteSettings(const std::string& file) {
    struct stat st {};
    const bool existing = lstat(file.c_str(), &st) == 0;
    return OvAddMissingProfileKeys(DefaultSections(existing), file.c_str());
}

std::string SettingsFilePath() {
    return ProgramFile(kSettingsFileName);
}
