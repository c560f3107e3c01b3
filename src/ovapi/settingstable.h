// The settings table: every key of "ampwarden.ini", as data, in one place.
// Each row says where the key lives (section, key as the file spells it), the
// value written when the file is created, the item that carries it on the
// channel, its type, range, unit and meaning, and which closing item writes
// it back and at which position. Programs find keys here, by item
// id or by name, and never spell a key themselves.
//
// Sections and keys match without regard to case, as in every profile file.
//
// Values: every row says what a value may be (a number's range and unit, a
// string's most bytes and form), and the build checks each row's default
// against it. A reader never takes a value the row refuses, nor reads it as
// 0: it takes the row's default and says so (ReadSetting below). Strings
// are read whole; where a peer takes fewer bytes (an SMS, a pager), its
// sender cuts, on a UTF-8 character boundary, and says so.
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

// What a number counts, for the reference page and the messages.
enum class SettingUnit : BYTE {
    kNone,
    kSeconds,
    kMinutes,
    kDays,
    kPercent,
    kVolts,
    kBitsPerSecond,
};

// What a string may hold besides its length. Every form refuses a control
// character (a value is one line of the file).
enum class SettingForm : BYTE {
    kText,      // any text
    kWord,      // no blank: a host, an address, a device name, a URL
    kName,      // letters, digits, "_", "-", "." only (a UPS name); may be empty
    kFileName,  // a file's bare name: no "/", not "." or ".."; may be empty
    kPath,      // an absolute path; may be empty
    kChoice,    // one of the words of the row's range, without regard to case
};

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
    kCommandTimeout,
    // the warning engine
    kWarnInterval,
    // NETWORK: the protocol server and the remote UPS link
    kNetAnonymous,
    kNetInstCmd,
    kNetMaxClients,
    kNetMaxPerAddress,
    kNetLoginTimeout,
    kNetFailDelay,
    kNetFailDelayMax,
    kNetBlockAfter,
    kNetBlockTime,
    kNetUpsName,
    kNetBroadcast,
    kNetUserName,
    kNetUsersFile,
    // DATABASE: where the events and the history are kept
    kDbBackend,
    kDbName,
    kDbHost,
    kDbPort,
    kDbUser,
    kDbPassword,
    kDbJournal,
    // PORTS: the device of a serial port number
    kPortDevice,
    // MQTT: the broker the service publishes to
    kMqttBroker,
    kMqttClientId,
    kMqttUser,
    kMqttPassword,
    kMqttCaFile,
    kMqttPrefix,
    kMqttDiscovery,
    kMqttDiscoveryPrefix,
    kMqttCommands,
    kMqttCommandClients,
    // METRICS: the Prometheus endpoint
    kMetricsListen,
};

// Row flags.
inline constexpr unsigned kSettingReadOnly = 1;             // no program writes it (ABOUT)
inline constexpr unsigned kSettingNotWrittenByService = 2;  // console / dialog keys
// The key is a family: the row's key followed by a number from 1 (PORTS
// "COM7"); FindSetting matches every member of it.
inline constexpr unsigned kSettingNumberedKey = 4;
// A password: its value is never written to a log or shown by the check.
inline constexpr unsigned kSettingSecret = 8;

// One key. The first fields say where it lives and how it travels; range,
// unit, form and text say what a value may be and mean, for the readers'
// checks, the dialogs and the reference page. A row is written as a builder
// (Int, UInt, Float, Text) followed by .In(range, unit), .As(form),
// .Secret() for a password, and .Means(text); every row needs .Means, every
// number row .In.
struct SettingRow {
    const char* section;
    const char* key;
    const char* defaultText;  // written when the file is created; nullptr: not written
    const char* readDefault;  // read when the key is missing; nullptr: 0 or empty
    UINT item;                // item that carries the value; 0: none
    SettingType type;
    int maxLength;      // strings: most bytes a value may have (see above); 0 for numbers
    UINT writeBack;     // closing item that writes the key back; 0: none
    int writeOrder;     // position of the key in writeBack's list, from 0
    SettingKey handle;  // name of a key that no item carries, else kNone
    unsigned flags;     // kSetting* flags
    // Numbers: the values allowed, spans "low..high" and single values
    // separated by "," ("1..255,300,301", "-1..255"); nullptr: any value of
    // the type. Strings of form kChoice: the words allowed, separated by "|".
    const char* range = nullptr;
    SettingUnit unit = SettingUnit::kNone;
    SettingForm form = SettingForm::kText;
    const char* text = nullptr;  // what the key means: one line for the reference page
    // The default of the files written before the default changed: a file
    // that exists but lacks the key is completed with it, so that an
    // installation keeps what it ran with. nullptr: as a new file.
    const char* earlierDefault = nullptr;

    constexpr SettingRow In(const char* allowed, SettingUnit counted = SettingUnit::kNone) const {
        SettingRow row = *this;
        row.range = allowed;
        row.unit = counted;
        return row;
    }
    constexpr SettingRow As(SettingForm shape, const char* choices = nullptr) const {
        SettingRow row = *this;
        row.form = shape;
        row.range = choices;
        return row;
    }
    constexpr SettingRow Secret() const {
        SettingRow row = *this;
        row.flags |= kSettingSecret;
        return row;
    }
    constexpr SettingRow Earlier(const char* value) const {
        SettingRow row = *this;
        row.earlierDefault = value;
        return row;
    }
    constexpr SettingRow Means(const char* meaning) const {
        SettingRow row = *this;
        row.text = meaning;
        return row;
    }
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
// The number of a member of a numbered family ("COM7" of the row "COM": 7),
// or 0 when key is no member of row's family.
AW_EXPORT int NumberOfKey(const SettingRow& row, std::string_view key);
// The key of member n of a numbered family ("COM" and 7: "COM7").
AW_EXPORT std::string NumberedKey(const SettingRow& row, int n);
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
// missing), with its default (an existing file: the row's earlier default
// where it has one), in one atomic replacement of the file; the
// lines already there, values, comments and spelling included, stay byte
// for byte, and a file that lacks nothing is not written. A file holding
// only [PORTS], or only the dialogs' own key, would otherwise read the keys
// that switch the shutdown on as 0. Returns 1 when the file now holds every
// such key, 0 when it could not be written (it is then left as it was).
AW_EXPORT int CompleteSettings(const std::string& file);

// Why a value in the file is not used.
enum class SettingFault : BYTE {
    kNone,
    kNotANumber,  // no number, or a number followed by other text ("banana", "12abc")
    kOutOfRange,  // a number outside the row's range
    kTooLong,     // a string longer than the row's maxLength
    kWrongForm,   // a string outside the row's form (a blank in a host, a word not a choice)
};

// What the file says of one key, and what a reader makes of it.
struct SettingReading {
    SettingValue value;  // what to use: the file's value, or the fallback below
    bool present = false;
    int line = 0;         // the key's line in the file, from 1 (0: not there)
    std::string written;  // the value as the file has it
    SettingFault fault = SettingFault::kNone;
};

// Reads the row's key. Integers are decimal text, floats decimal with '.'
// whatever the locale, either followed at most by blanks and a ";" or "#"
// comment; strings are taken whole. A missing key (for numbers and choices
// also an empty value) reads as readDefault, or 0 / empty when the row has
// none. A value that is no number, lies outside the row's range, is longer
// than maxLength or has not the row's form is not used: the row's default
// is (the value a new file gets, else its readDefault, else 0 / empty),
// and the fault is said once per process, key and value in the watch log
// at level 400 (module "OvAPI.dll"): file, line, key, value, why, default.
// The file itself is left as the user wrote it. A settings file behind a
// link of another account, or that an untrusted account owns
// (trustedfile.h), reads as missing, said once. For a numbered family, key
// names the member ("COM7"); empty: the row's own key.
AW_EXPORT SettingValue ReadSetting(const SettingRow& row, const std::string& file,
                                   std::string_view key = {});
// The same without the watch-log line of a faulty value: for a check that
// reports the fault itself.
AW_EXPORT SettingReading InspectSetting(const SettingRow& row, const std::string& file,
                                        std::string_view key = {});
// Whether text is a value the row allows, and why not; value (when given)
// receives what it reads as.
AW_EXPORT SettingFault CheckSettingValue(const SettingRow& row, std::string_view text,
                                         SettingValue* value = nullptr);

// The settings file of this installation: "ampwarden.ini" in the program
// directory (empty when the program directory cannot be found).
AW_EXPORT std::string SettingsFilePath();
