// The settings table: every key of "ampwarden.ini", as data, in one place.
// Each row says where the key lives (section, key as the file spells it), the
// value written when the file is created, the item that carries it on the
// channel, its type, how much of a string value is read, and which closing
// item writes it back and at which position. Programs find keys here, by item
// id or by name, and never spell a key themselves.
//
// Sections and keys match without regard to case, as in every profile file.
//
// String lengths: a row's maxLength is the most bytes of the value that are
// read (the buffer is maxLength + 1 with its terminating zero). A longer value
// is cut to maxLength bytes, moved back to the start of a UTF-8 character when
// the cut would fall inside one, so it may come out a few bytes shorter.
//
// Defaults that would otherwise be a particular mail server, mailbox,
// password or access code are neutral here: `smtpaddr` "localhost" (a mail
// server on this machine, so nothing leaves it until one is configured),
// `sendemaill` and `emailpwd` empty, `netver` and `loadver` empty. An empty
// access code means "not set": the network server stays off and a remote UPS
// is not monitored until the user sets one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// The settings file's name; it lives in the program directory.
inline constexpr const char* kSettingsFileName = "ampwarden.ini";

// How a value is read and which item type carries it.
enum class SettingType : BYTE { kInt, kUInt, kFloat, kString };

// Keys that no item carries, for the programs that read them directly.
enum class SettingKey : BYTE {
    kNone,
    // CONFIG, POWER, RECORD
    kSoundPath,
    kVoicePath,
    kProOverTime,
    kSystemShutdownTime,
    kMonitorWait,
    // ABOUT, read only
    kVersion,
    kCompanyName,
    kCompanyEmail,
    kEmail,
    kCompanyService,
    kCopyright,
    kTechnic,
    // console and configuration dialogs only
    kSetingAuto,
    kSetingUsb,
    kSetingCom,
    kSetingAutoRemote,
    kSetingUsbRemote,
    kSetingComRemote,
    kViewIsViewUpsSetting,
    kSmsCenterDefault,
    // the UPS module and the configuration dialogs
    kUpsType,
    // the senders' transports
    kNetMsgPort,
    kNetMsgBroadcast,
    kSoundDevice,
    kSendTimeout,
    kCaFile,
};

// Row flags.
inline constexpr unsigned kSettingReadOnly = 1;             // no program writes it (ABOUT)
inline constexpr unsigned kSettingNotWrittenByService = 2;  // console / dialog keys

struct SettingRow {
    const char* section;
    const char* key;
    const char* defaultText;  // written when the file is created; nullptr: not written
    const char* readDefault;  // read when the key is missing; nullptr: 0 or empty
    UINT item;                // item that carries the value; 0: none
    SettingType type;
    int maxLength;      // strings: most bytes read (see above); 0 for numbers
    UINT writeBack;     // closing item that writes the key back; 0: none
    int writeOrder;     // position of the key in writeBack's list, from 0
    SettingKey handle;  // name of a key that no item carries, else kNone
    unsigned flags;     // kSetting* flags
};

// A value read from the file. `number` holds kInt and kUInt values (a UINT as
// the same 32 bits), `real` kFloat, `text` kString.
struct SettingValue {
    SettingType type = SettingType::kInt;
    int number = 0;
    float real = 0;
    std::string text;

    UINT UInt() const { return static_cast<UINT>(number); }
};

// Every row, section by section, keys in the order of the file's tables.
AW_EXPORT std::span<const SettingRow> SettingsTable();

// The row of section/key (either matched without regard to case), or nullptr.
AW_EXPORT const SettingRow* FindSetting(std::string_view section, std::string_view key);
// The row whose key the item carries, or nullptr when no key does.
AW_EXPORT const SettingRow* FindSetting(UINT item);
// The row of a key that no item carries; nullptr for kNone.
AW_EXPORT const SettingRow* FindSetting(SettingKey handle);

// The keys that a closing item writes back, in writing order (all of one
// section); empty when the id writes nothing back.
AW_EXPORT std::span<const SettingRow* const> WriteBackSettings(UINT command);

// Writes every key that has a default, section by section in the order
// CONFIG, POWER, SIGNAL, CRISIS, WARNING, RECORD, keys in table order, in one
// atomic replacement of the file (a crash leaves all of them or none). Keys
// already in the file are overwritten, other lines kept. Returns 1, or 0 when
// the file could not be written (it is then left as it was).
AW_EXPORT int WriteDefaultSettings(const std::string& file);

// Completes the settings file at start-up: adds every key that has a
// default and is missing from the file (all of them when the file is
// missing), with its default, in one atomic replacement of the file; the
// lines already there, values, comments and spelling included, stay byte
// for byte, and a file that lacks nothing is not written. A file holding
// only [PORTS], or only the dialogs' own key, would otherwise read the keys
// that switch the shutdown on as 0. Returns 1 when the file now holds every
// such key, 0 when it could not be written (it is then left as it was).
AW_EXPORT int CompleteSettings(const std::string& file);

// Reads the row's key: integers as decimal text (missing or non-numeric: 0),
// floats as a decimal number with '.' whatever the locale, strings cut to
// maxLength bytes. A missing key reads as readDefault when the row has one.
AW_EXPORT SettingValue ReadSetting(const SettingRow& row, const std::string& file);

// The settings file of this installation: "ampwarden.ini" in the program
// directory (empty when the program directory cannot be found).
AW_EXPORT std::string SettingsFilePath();
