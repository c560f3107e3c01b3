// What the files and shared memory that several programs use have in common:
// the access group "ampwarden", whose members (and root) alone may read or
// change settings and the channel, and the byte-range locks that let
// processes coordinate on such a file. The locks belong to the open file
// description, so two opens in one process exclude each other, and the
// kernel drops them when the process ends, however it ends.
//
// Also what it takes to keep a name that another local account can plant an
// object under (a file in a directory others may write, a shared-memory
// name): telling an object of our own from a planted one, opening only our
// own, and taking the name back from what was planted without following it
// anywhere. Every shared name of the system is opened through
// OpenSharedName, with a rule of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "contracts/export.h"

// The name of the access group.
AW_EXPORT const char* AccessGroupName();

// The access group's id; false when the group does not exist here.
AW_EXPORT bool FindAccessGroup(gid_t* gid);

// Sets a lock of type F_RDLCK or F_WRLCK on one byte of fd, or clears it
// with F_UNLCK. With wait, blocks until granted (through signals); without,
// false at once when another holds a conflicting lock.
AW_EXPORT bool LockFileByte(int fd, off_t byte, short type, bool wait);

// How a shared file's mode reads when it cannot go to the access group.
enum class WithoutAccessGroup {
    kSameMode,   // mode as given: the file keeps its creator's group
    kOwnerOnly,  // only mode's owner bits: nobody but its owner gets in
};

// Gives a file that this system creates for several programs (the settings
// file, the result log, the channel) its access: the access group when that
// group exists and this process may give the file to it, then mode (the
// group first, so that no group bit ever applies to the creator's group
// where without says kOwnerOnly). Returns false, with *why (may be null)
// saying what failed, when the group exists and the file could not be given
// to it, or when the mode could not be set.
AW_EXPORT bool ApplySharedFileAccess(int fd, mode_t mode,
                                     WithoutAccessGroup without = WithoutAccessGroup::kSameMode,
                                     std::string* why = nullptr);

// What a program takes for its own under a name that other accounts can
// create first (a file in a directory that all may write, a shared-memory
// name): what a trusted object is, how a new one is made, and who may take
// the name back from an object that is not trusted.
struct SharedNameRule {
    // What the object is, for reports ("channel", "lock file").
    const char* kind = "file";
    // The permission bits a trusted object may have at most.
    mode_t allowed = 0600;
    // Owners trusted beside this process's effective user: root, and any
    // owner of a file whose group is the access group (only its members and
    // root can give a file to it).
    bool rootMayOwn = false;
    bool groupMayOwn = false;
    // Gives a new object its access (before it stands under the name, when
    // it takes one back); null: mode 0600.
    std::function<void(int fd)> prepare;
    // Whether this process may take the name back from the object that st
    // describes; null: whenever it can.
    std::function<bool(const struct stat& st)> mayTakeBack;
    // Where reports go: a watch-log level and a line that the caller
    // prefixes with the name; null: nowhere (the watch log's own table).
    std::function<void(int level, const std::string& text)> report;
};

// Whether st (from fstat or lstat) is an object that rule trusts: a plain
// file with one name, no permission bits beyond rule.allowed, and an owner
// the rule trusts. A link, a directory, a FIFO, a socket, a file with a
// second name (a hard link) or another account's file is not.
AW_EXPORT bool IsTrustedObject(const struct stat& st, const SharedNameRule& rule);

// Opens the object at path with flags (O_RDONLY or O_RDWR; O_NOFOLLOW,
// O_NONBLOCK and O_CLOEXEC are added), making a new one (rule.prepare) when
// none stands there. An object that the rule does not trust is taken back
// (TakeBackName) and the name opened again; one that the rule trusts but
// this process cannot open is left alone. Returns the descriptor, or -1
// (reported): with *squatted (may be null) true when an object that the
// rule does not trust keeps the name, false for any other failure (no such
// directory, a name too long, a trusted object closed to this process).
AW_EXPORT int OpenSharedName(const std::string& path, int flags, const SharedNameRule& rule,
                             bool* squatted = nullptr);

// Puts a new object (made by rule.prepare) under path in the place of the
// one that squatter describes, in one step, so that an account that makes
// the name again as soon as it is free never keeps this process off it;
// then removes the old object (a link itself, never what it names; a
// directory that holds something is moved aside whole, to
// path.squatted.<pid>.<inode>, not emptied). Refused (reported) when
// rule.mayTakeBack says no. Returns true when the name is worth opening
// again: taken back, or what stood there has gone or changed meanwhile.
AW_EXPORT bool TakeBackName(const std::string& path, const struct stat& squatter,
                            const SharedNameRule& rule);

// Removes the object at path when it is still the one that st describes
// (same device and inode): a link itself and never what it names, a file,
// a FIFO, an empty directory; a directory that holds something is moved
// aside whole, to path.squatted.<pid>.<inode> (*movedTo, may be null), not
// emptied: its contents are another account's. Returns true when that
// object is no longer at path (removed here or by someone else), false when
// it is there and cannot be removed (another account's object in a sticky
// directory, say).
AW_EXPORT bool RemoveObjectAt(const std::string& path, const struct stat& st,
                              std::string* movedTo = nullptr);

// Puts the object at fresh under path in one step, whatever stands there,
// and removes what stood there (RemoveObjectAt). *note (may be null) then
// tells what became of that object when it did not simply go (moved aside,
// left under fresh's name). Returns false, with *why (may be null), when it
// cannot (another account's object in a sticky directory, say); fresh is
// then left as it was.
AW_EXPORT bool PutInPlace(const std::string& fresh, const std::string& path,
                          std::string* why = nullptr, std::string* note = nullptr);

// Where the POSIX shared-memory object name ("/name") lies in the file
// system, so that a planted object there can be inspected and removed.
AW_EXPORT std::string SharedMemoryPath(const std::string& name);
