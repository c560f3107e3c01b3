// The rows of the settings table and the readers and writers built on them.
#include "ovapi/settingstable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "contracts/items.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"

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

// Read lengths of strings.
constexpr int kShortText = 25;   // addresses, codes, e-mail and SMS strings
constexpr int kUrlText = 49;     // SMS web gateway address and its extras
constexpr int kFileText = 59;    // command line, sound and voice file names
constexpr int kAboutText = 255;  // ABOUT strings
// The sound and voice folders are not given a cut of their own; a folder cut
// short would name another folder, so they get the longest read.
constexpr int kFolderText = 255;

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
constexpr UINT kCmdStart = kItemIsStarPm;

using K = SettingKey;
using S = SettingType;

constexpr SettingRow kRows[] = {
    // CONFIG
    Int(kConfig, "link", "1", kItemLink, kCmdBase, 0),
    Int(kConfig, "comm", "6", kItemComm, kCmdBase, 2),
    Int(kConfig, "com", "1", kItemCom, kCmdBase, 1),
    Int(kConfig, "baud", "2400", kItemBaud),
    Text(kConfig, "ip", "127.0.0.1", kItemIp, kShortText, kCmdBase, 3),
    Int(kConfig, "usb", "1", kItemUsb),
    Int(kConfig, "language", "0", kItemLanguage),
    Int(kConfig, "netport", "8259", kItemNetPort),
    Int(kConfig, "isnetcontrol", "0", kItemIsNetControl, kCmdBase, 4),
    Text(kConfig, "netver", "", kItemNetVer, kShortText, kCmdBase, 5),
    Text(kConfig, "loadver", "", kItemLoadVer, kShortText, kCmdBase, 6),
    Int(kConfig, "isstarpm", "0", kItemIsStarPm, kCmdStart, 0),
    Int(kConfig, "functiontype", "1", kItemFunctionType),
    Named(Text(kConfig, "soundpath", "sound", 0, kFolderText), K::kSoundPath, 0, "sound"),
    Named(Text(kConfig, "voicepath", "voice", 0, kFolderText), K::kVoicePath, 0, "voice"),
    Float("Config", "BatVoltMax", kItemBatVoltMax),

    // POWER
    UInt(kPower, "Issavefile", "0", kItemIsSaveFile, kCmdPower, 0),
    UInt(kPower, "iscloseups", "0", kItemIsCloseUps, kCmdPower, 1),
    UInt(kPower, "iscloseupstime", "2", kItemIsCloseUpsTime, kCmdPower, 2),
    Int(kPower, "isshowcase", "0", kItemIsShowCase, kCmdPower, 3),
    Text(kPower, "doprogram", "", kItemDoProgram, kFileText, kCmdPower, 4),
    Named(Int(kPower, "proovertime", nullptr, 0), K::kProOverTime),
    // how long this computer takes to shut down (seconds): the UPS turn-off
    // of the shutdown sequence waits at least that long
    Named(Int(kPower, "systemshutdowntime", "120", 0), K::kSystemShutdownTime, 0, "120"),
    // how long (seconds) the shutdown sequence waits for the computers that
    // monitor this UPS over the network to leave before it turns the UPS off
    Named(Int(kPower, "monitorwait", "15", 0), K::kMonitorWait, 0, "15"),

    // SIGNAL
    UInt(kSignal, "volpolarity", "0", kItemVolPolarity, kCmdSignal, 0),
    UInt(kSignal, "batpolarity", "0", kItemBatPolarity, kCmdSignal, 1),
    UInt(kSignal, "powerpolarity", "1", kItemPowerPolarity, kCmdSignal, 2),

    // CRISIS
    UInt(kCrisis, "closetype", "0", kItemCloseType, kCmdCrisis, 0),
    UInt(kCrisis, "islowvolt", "0", kItemIsLowVolt, kCmdCrisis, 1),
    UInt(kCrisis, "isacfaildelay", "1", kItemIsAcFailDelay, kCmdCrisis, 2),
    UInt(kCrisis, "ispowerpc", "0", kItemIsPowerPc, kCmdCrisis, 3),
    UInt(kCrisis, "isbypass", "0", kItemIsBypass, kCmdCrisis, 4),
    UInt(kCrisis, "ishot", "0", kItemIsHot, kCmdCrisis, 5),
    UInt(kCrisis, "isoverload", "1", kItemIsOverload, kCmdCrisis, 6),
    UInt(kCrisis, "isfailure", "0", kItemIsFailure, kCmdCrisis, 7),
    UInt(kCrisis, "iscommstop", "0", kItemIsCommStop, kCmdCrisis, 8),
    UInt(kCrisis, "islowvolttime", "2", kItemIsLowVoltTime, kCmdCrisis, 9),
    UInt(kCrisis, "isacfaildelaytime", "2", kItemIsAcFailDelayTime, kCmdCrisis, 10),
    UInt(kCrisis, "ispowerpctime", "2", kItemIsPowerPcTime, kCmdCrisis, 11),
    UInt(kCrisis, "isbypasstime", "2", kItemIsBypassTime, kCmdCrisis, 12),
    UInt(kCrisis, "ishottime", "2", kItemIsHotTime, kCmdCrisis, 13),
    UInt(kCrisis, "isoverloadtime", "2", kItemIsOverloadTime, kCmdCrisis, 14),
    UInt(kCrisis, "isfailuretime", "2", kItemIsFailureTime, kCmdCrisis, 15),
    UInt(kCrisis, "iscommstoptime", "2", kItemIsCommStopTime, kCmdCrisis, 16),
    UInt(kCrisis, "isbattemp", nullptr, kItemIsBatTemp, kCmdCrisis, 17),
    UInt(kCrisis, "isbattempper", nullptr, kItemIsBatTempPer, kCmdCrisis, 18),
    UInt(kCrisis, "isbattemptime", nullptr, kItemIsBatTempTime, kCmdCrisis, 19),

    // WARNING: channel switches
    UInt(kWarning, "iswindow", "1", kItemIsWindow, kCmdPopup, 0),
    UInt(kWarning, "issound", "1", kItemIsSound, kCmdSound, 0),
    UInt(kWarning, "isbp", "0", kItemIsBp, kCmdPager, 0),
    UInt(kWarning, "isemail", "0", kItemIsEmail, kCmdEmail, 0),
    UInt(kWarning, "Issms", "0", kItemIsSms, kCmdSms, 0),
    UInt(kWarning, "isbroadcast", "0", kItemIsBroadcast, kCmdNet, 0),
    UInt(kWarning, "istel", "0", kItemIsTel, kCmdVoice, 0),
    // pager
    UInt(kWarning, "bpcom", "2", kItemBpCom, kCmdPager, 1),
    UInt(kWarning, "isbpvolt", "0", kItemIsBpVolt, kCmdPager, 2),
    UInt(kWarning, "isbpbat", "0", kItemIsBpBat, kCmdPager, 3),
    UInt(kWarning, "isbpbypass", "0", kItemIsBpBypass, kCmdPager, 4),
    UInt(kWarning, "isbphot", "0", kItemIsBpHot, kCmdPager, 5),
    UInt(kWarning, "isbpoverload", "0", kItemIsBpOverload, kCmdPager, 6),
    UInt(kWarning, "isbpfailure", "0", kItemIsBpFailure, kCmdPager, 7),
    UInt(kWarning, "isbpcommstop", "0", kItemIsBpCommStop, kCmdPager, 8),
    UInt(kWarning, "isbppower", "0", kItemIsBpPower, kCmdPager, 9),
    UInt(kWarning, "isbptest", "0", kItemIsBpTest, kCmdPager, 10),
    UInt(kWarning, "bpvolt", "0", kItemBpVolt, kCmdPager, 11),
    UInt(kWarning, "bpbat", "0", kItemBpBat, kCmdPager, 12),
    UInt(kWarning, "bpbypass", "0", kItemBpBypass, kCmdPager, 13),
    UInt(kWarning, "bphot", "0", kItemBpHot, kCmdPager, 14),
    UInt(kWarning, "bpoverload", "0", kItemBpOverload, kCmdPager, 15),
    UInt(kWarning, "bpfailure", "0", kItemBpFailure, kCmdPager, 16),
    UInt(kWarning, "bpcommstop", "0", kItemBpCommStop, kCmdPager, 17),
    UInt(kWarning, "bppower", "0", kItemBpPower, kCmdPager, 18),
    UInt(kWarning, "bptest", "0", kItemBpTest, kCmdPager, 19),
    UInt(kWarning, "bpvoltcancel", "0", kItemBpVoltCancel, kCmdPager, 20),
    UInt(kWarning, "bpbatcancel", "0", kItemBpBatCancel, kCmdPager, 21),
    UInt(kWarning, "bpbypasscancel", "0", kItemBpBypassCancel, kCmdPager, 22),
    UInt(kWarning, "bphotcancel", "0", kItemBpHotCancel, kCmdPager, 23),
    UInt(kWarning, "bpoverloadcancel", "0", kItemBpOverloadCancel, kCmdPager, 24),
    UInt(kWarning, "bpfailurecancel", "0", kItemBpFailureCancel, kCmdPager, 25),
    UInt(kWarning, "bpcommstopcancel", "0", kItemBpCommStopCancel, kCmdPager, 26),
    UInt(kWarning, "bppowercancel", "0", kItemBpPowerCancel, kCmdPager, 27),
    UInt(kWarning, "bptestcancel", "0", kItemBpTestCancel, kCmdPager, 28),
    // network message and e-mail
    Int(kWarning, "broadcastnum", "1", kItemBroadcastNum, kCmdNet, 1),
    Text(kWarning, "smtpaddr", "localhost", kItemSmtpAddr, kShortText, kCmdEmail, 2),
    Text(kWarning, "sendemaill", "", kItemSendEmaill, kShortText, kCmdEmail, 3),
    Int(kWarning, "isattestation", "1", kItemIsAttestation, kCmdEmail, 1),
    Text(kWarning, "emailuser", "orvantashare", kItemEmailUser, kShortText, kCmdEmail, 4),
    Text(kWarning, "emailpwd", "", kItemEmailPwd, kShortText, kCmdEmail, 5),
    // SMS
    Int(kWarning, "issmsmode", "0", kItemIsSmsMode, kCmdSms, 1),
    Int(kWarning, "mobilecom", "3", kItemMobileCom, kCmdSms, 3),
    Int(kWarning, "combaud", "9600", kItemComBaud, kCmdSms, 4),
    Text(kWarning, "notecenter", "+8613800250000", kItemNoteCenter, kShortText, kCmdSms, 5),
    Int(kWarning, "islinknet", "0", kItemIsLinkNet, kCmdSms, 2),
    Text(kWarning, "dialtel", "", kItemDialTel, kShortText, kCmdSms, 6),
    Text(kWarning, "dialuser", "", kItemDialUser, kShortText, kCmdSms, 7),
    Text(kWarning, "dialpass", "", kItemDialPass, kShortText, kCmdSms, 8),
    Text(kWarning, "url", "", kItemUrl, kUrlText, kCmdSms, 9),
    Text(kWarning, "urluser", "", kItemUrlUser, kShortText, kCmdSms, 10),
    Text(kWarning, "urlpass", "", kItemUrlPass, kShortText, kCmdSms, 11),
    Text(kWarning, "urlext", "", kItemUrlExt, kUrlText, kCmdSms, 12),
    // sound
    Int(kWarning, "sounddegree", "1", kItemSoundDegree, kCmdSound, 1),
    Text(kWarning, "soundfilevolt", kWavVolt, kItemSoundFileVolt, kFileText, kCmdSound, 2),
    Text(kWarning, "soundfilebat", kWavBat, kItemSoundFileBat, kFileText, kCmdSound, 3),
    Text(kWarning, "soundfilebypass", kWavBypass, kItemSoundFileBypass, kFileText, kCmdSound, 4),
    Text(kWarning, "soundfilehot", kWavHot, kItemSoundFileHot, kFileText, kCmdSound, 5),
    Text(kWarning, "soundoverload", kWavOverload, kItemSoundOverload, kFileText, kCmdSound, 6),
    Text(kWarning, "soundfilefailure", kWavFailure, kItemSoundFileFailure, kFileText, kCmdSound, 7),
    Text(kWarning, "soundfilecommstop", kWavCommStop, kItemSoundFileCommStop, kFileText, kCmdSound,
         8),
    Text(kWarning, "soundfilepower", kWavPower, kItemSoundFilePower, kFileText, kCmdSound, 9),
    Text(kWarning, "soundfiletest", kWavTest, kItemSoundFileTest, kFileText, kCmdSound, 10),
    Text(kWarning, "soundfilevoltc", kWavVoltC, kItemSoundFileVoltC, kFileText, kCmdSound, 11),
    Text(kWarning, "soundfilebatc", kWavBatC, kItemSoundFileBatC, kFileText, kCmdSound, 12),
    Text(kWarning, "soundfilebypassc", kWavBypassC, kItemSoundFileBypassC, kFileText, kCmdSound,
         13),
    Text(kWarning, "soundfilehotc", kWavHotC, kItemSoundFileHotC, kFileText, kCmdSound, 14),
    Text(kWarning, "soundoverloadc", kWavOverloadC, kItemSoundOverloadC, kFileText, kCmdSound, 15),
    Text(kWarning, "soundfilefailurec", kWavFailureC, kItemSoundFileFailureC, kFileText, kCmdSound,
         16),
    Text(kWarning, "soundfilecommstopc", kWavCommStopC, kItemSoundFileCommStopC, kFileText,
         kCmdSound, 17),
    Text(kWarning, "soundfilepowerc", kWavPowerC, kItemSoundFilePowerC, kFileText, kCmdSound, 18),
    Text(kWarning, "soundfiletestc", kWavTestC, kItemSoundFileTestC, kFileText, kCmdSound, 19),
    // voice
    Int(kWarning, "telline", "-1", kItemTelLine, kCmdVoice, 1),
    Text(kWarning, "telfilevolt", kWavVolt, kItemTelFileVolt, kFileText, kCmdVoice, 2),
    Text(kWarning, "telfilebat", kWavBat, kItemTelFileBat, kFileText, kCmdVoice, 3),
    Text(kWarning, "telfilebypass", kWavBypass, kItemTelFileBypass, kFileText, kCmdVoice, 4),
    Text(kWarning, "telfilehot", kWavHot, kItemTelFileHot, kFileText, kCmdVoice, 5),
    Text(kWarning, "teloverload", kWavOverload, kItemTelOverload, kFileText, kCmdVoice, 6),
    Text(kWarning, "telfilefailure", kWavFailure, kItemTelFileFailure, kFileText, kCmdVoice, 7),
    Text(kWarning, "telfilecommstop", kWavCommStop, kItemTelFileCommStop, kFileText, kCmdVoice, 8),
    Text(kWarning, "telfilepower", kWavPower, kItemTelFilePower, kFileText, kCmdVoice, 9),
    Text(kWarning, "telfiletest", kWavTest, kItemTelFileTest, kFileText, kCmdVoice, 10),
    Text(kWarning, "telfilevoltc", kWavVoltC, kItemTelFileVoltC, kFileText, kCmdVoice, 11),
    Text(kWarning, "telfilebatc", kWavBatC, kItemTelFileBatC, kFileText, kCmdVoice, 12),
    Text(kWarning, "telfilebypassc", kWavBypassC, kItemTelFileBypassC, kFileText, kCmdVoice, 13),
    Text(kWarning, "telfilehotc", kWavHotC, kItemTelFileHotC, kFileText, kCmdVoice, 14),
    Text(kWarning, "teloverloadc", kWavOverloadC, kItemTelOverloadC, kFileText, kCmdVoice, 15),
    Text(kWarning, "telfilefailurec", kWavFailureC, kItemTelFileFailureC, kFileText, kCmdVoice, 16),
    Text(kWarning, "telfilecommstopc", kWavCommStopC, kItemTelFileCommStopC, kFileText, kCmdVoice,
         17),
    Text(kWarning, "telfilepowerc", kWavPowerC, kItemTelFilePowerC, kFileText, kCmdVoice, 18),
    Text(kWarning, "telfiletestc", kWavTestC, kItemTelFileTestC, kFileText, kCmdVoice, 19),
    // timing
    UInt(kWarning, "idletime", "30", kItemIdleTime),
    UInt(kWarning, "scantime", "2", kItemScanTime),
    UInt(kWarning, "commstopdegree", "2", kItemCommStopDegree),
    // the configuration dialogs' own key; the service never writes it
    Named(Int(kWarning, "SMSCenterDefault", nullptr, 0), K::kSmsCenterDefault,
          kSettingNotWrittenByService, "0"),
    // the senders' transports: the network message's UDP port and broadcast
    // address, the ALSA playback device, the e-mail and web-gateway time-out
    // (seconds) and the authorities that their TLS certificates are checked
    // against (empty: the system's)
    Named(Int(kWarning, "netmsgport", "8260", 0), K::kNetMsgPort, 0, "8260"),
    Named(Text(kWarning, "netmsgbroadcast", "255.255.255.255", 0, kShortText), K::kNetMsgBroadcast,
          0, "255.255.255.255"),
    Named(Text(kWarning, "sounddevice", "default", 0, kFileText), K::kSoundDevice, 0, "default"),
    Named(Int(kWarning, "sendtimeout", "30", 0), K::kSendTimeout, 0, "30"),
    Named(Text(kWarning, "cafile", "", 0, kFolderText), K::kCaFile),

    // RECORD
    Int(kRecord, "isaffair", "0", kItemRecordEvents, kCmdRecord, 2),
    Int(kRecord, "isrecord", "0", kItemIsRecord, kCmdRecord, 0),
    UInt(kRecord, "affairmax", "200", kItemAffairMax),
    UInt(kRecord, "recordmax", "200", kItemRecordMax),
    UInt(kRecord, "recordspace", "5", kItemRecordSpace, kCmdRecord, 1),
    UInt(kRecord, "recorddate", "7", kItemRecordDate),

    // ABOUT
    Named(Text(kAbout, "version", nullptr, 0, kAboutText), K::kVersion, kSettingReadOnly),
    Named(Text(kAbout, "CompanyName", nullptr, 0, kAboutText), K::kCompanyName, kSettingReadOnly),
    Named(Text(kAbout, "CompanyEmail", nullptr, 0, kAboutText), K::kCompanyEmail, kSettingReadOnly),
    Named(Text(kAbout, "Email", nullptr, 0, kAboutText), K::kEmail, kSettingReadOnly),
    Named(Text(kAbout, "CompanyService", nullptr, 0, kAboutText), K::kCompanyService,
          kSettingReadOnly),
    Named(Text(kAbout, "Copyright", nullptr, 0, kAboutText), K::kCopyright, kSettingReadOnly),
    Named(Text(kAbout, "Technic", nullptr, 0, kAboutText), K::kTechnic, kSettingReadOnly),

    // Console only: the link choices offered and whether the UPS settings show.
    Named(Int(kSeting, "AUTO", nullptr, 0), K::kSetingAuto, kSettingNotWrittenByService, "0"),
    Named(Int(kSeting, "USB", nullptr, 0), K::kSetingUsb, kSettingNotWrittenByService, "1"),
    Named(Int(kSeting, "COM", nullptr, 0), K::kSetingCom, kSettingNotWrittenByService, "0"),
    Named(Int(kSeting, "AutoRemote", nullptr, 0), K::kSetingAutoRemote, kSettingNotWrittenByService,
          "1"),
    Named(Int(kSeting, "USBRemote", nullptr, 0), K::kSetingUsbRemote, kSettingNotWrittenByService,
          "1"),
    Named(Int(kSeting, "COMRemote", nullptr, 0), K::kSetingComRemote, kSettingNotWrittenByService,
          "1"),
    Named(Int(kView, "IsviewUpsSetting", nullptr, 0), K::kViewIsViewUpsSetting,
          kSettingNotWrittenByService, "1"),
    // What the UPS reports through: 0 measurements (a protocol), 1 contact
    // signals. The UPS module picks its driver by it and the dialogs their
    // pages; nobody writes it but the user.
    Named(Int(kConfig, "upstype", nullptr, 0), K::kUpsType, kSettingNotWrittenByService, "0"),
};

constexpr std::size_t kRowCount = std::size(kRows);

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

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

int ParseInt(const char* text) {
    int value = 0;
    if (text != nullptr) {
        std::string_view s(text);
        std::from_chars(s.data(), s.data() + s.size(), value);
    }
    return value;
}

// Decimal with '.', independent of the C locale (a German locale must not
// turn "13.8" into 13); leading blanks and a sign allowed, the number ends at
// the first character that cannot continue it.
float ParseFloat(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    float value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    (void)end;
    if (error != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

}  // namespace

std::span<const SettingRow> SettingsTable() {
    return {kRows, kRowCount};
}

const SettingRow* FindSetting(std::string_view section, std::string_view key) {
    for (const SettingRow& row : kRows) {
        if (SameName(row.key, key) && SameName(row.section, section)) {
            return &row;
        }
    }
    return nullptr;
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
std::vector<ProfileSection> DefaultSections() {
    static constexpr const char* kOrder[] = {kConfig, kPower, kSignal, kCrisis, kWarning, kRecord};
    std::vector<ProfileSection> sections;
    for (const char* section : kOrder) {
        std::vector<std::pair<std::string, std::string>> values;
        for (const SettingRow& row : kRows) {
            if (row.defaultText != nullptr && SameName(row.section, section)) {
                values.emplace_back(row.key, row.defaultText);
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
    return OvWriteProfileSections(DefaultSections(), file.c_str());
}

int CompleteSettings(const std::string& file) {
    return OvAddMissingProfileKeys(DefaultSections(), file.c_str());
}

SettingValue ReadSetting(const SettingRow& row, const std::string& file) {
    SettingValue value;
    value.type = row.type;
    switch (row.type) {
        case S::kInt:
        case S::kUInt:
            value.number =
                OvGetProfileInt(row.section, row.key, ParseInt(row.readDefault), file.c_str());
            break;
        case S::kFloat:
            value.real = ParseFloat(
                OvProfileValue(row.section, row.key, row.readDefault ? row.readDefault : "", file));
            break;
        case S::kString: {
            std::string buffer(static_cast<std::size_t>(row.maxLength) + 1, '\0');
            const int length =
                OvGetProfileString(row.section, row.key, row.readDefault ? row.readDefault : "",
                                   buffer.data(), static_cast<int>(buffer.size()), file.c_str());
            (void)length;
            value.text = buffer.c_str();
            break;
        }
    }
    return value;
}

std::string SettingsFilePath() {
    return ProgramFile(kSettingsFileName);
}
