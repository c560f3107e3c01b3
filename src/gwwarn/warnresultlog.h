// The warning result log "Ampwarden.log" in the program directory: what the
// system did for the user to see (warning deliveries and a few service
// actions), as a headerless sequence of fixed 1066-byte records. Written by
// the service and the warning engine, read and cleared by the log windows.
//
// Record layout (all numbers little-endian): result code (16 bits), local
// time as eight 16-bit fields (year, month, day of week, day, hour, minute,
// second, milliseconds), from (24 bytes), text (512 bytes), status (512
// bytes); each text zero-terminated, cut on a UTF-8 character boundary to its
// field size less one, the rest of the field zero.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class AW_EXPORT CWarnResultLog {
public:
    static constexpr size_t kRecordSize = 1066;
    static constexpr size_t kFromSize = 24;
    static constexpr size_t kTextSize = 512;
    static constexpr size_t kStatusSize = 512;

    // Result codes of a record; service records always carry kSent.
    enum Result : WORD { kSent = 0, kInvalidData = 1, kSendFailed = 2 };

    struct Record {
        WORD result = kSent;
        SYSTEMTIME time{};
        std::string from;
        std::string text;
        std::string status;
    };

    // The log at path; the default is "Ampwarden.log" in the program
    // directory (looked up at each call, so AMPWARDEN_HOME may change).
    CWarnResultLog() = default;
    explicit CWarnResultLog(std::string path) : m_path(std::move(path)) {}

    std::string Path() const;

    // Appends one record with one open-write-close (O_APPEND, so records of
    // processes appending at once never mix). Creates the file when missing,
    // with the settings file's access: mode 0660, in the group "ampwarden"
    // when it exists, since the texts name receivers and carry message
    // bodies. A torn last record left by an earlier failed write is cut off
    // first, so that later records stay on record boundaries.
    //
    // Writers serialise on "<log>.lock" beside the log (beside the file a
    // symbolic link names), made with the same access, so that no account
    // outside the group can take the lock and slow or stall a writer.
    // The lock is waited for at most 2 s (a group member's process stopped
    // while it holds it); past that the record is appended all the same,
    // with the torn-record check. Returns 1, or 0 when the file cannot be
    // opened or the record cannot be written whole.
    int Append(const Record& record) const;
    // The same with the current local time.
    int Append(WORD result, const char* from, const char* text, const char* status) const;

    // Every whole record from the start; a trailing piece shorter than a
    // record is ignored. An empty or missing file gives no records.
    std::vector<Record> Read() const;

    // Truncates the log to zero length, under the writers' lock as Append
    // takes it. Returns 1, or 0 when it cannot be opened (a missing file
    // counts as cleared).
    int Clear() const;

    // The record's bytes and back; Decode needs kRecordSize bytes.
    static void Encode(const Record& record, BYTE* out);
    static Record Decode(const BYTE* in);
    // The current local time as a record's date-time.
    static SYSTEMTIME Now();

private:
    std::string m_path;
};
