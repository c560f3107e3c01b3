// What the files and shared memory that several programs use have in common:
// the access group "ampwarden", whose members (and root) alone may read or
// change settings and the channel, and the byte-range locks that let
// processes coordinate on such a file. The locks belong to the open file
// description, so two opens in one process exclude each other, and the
// kernel drops them when the process ends, however it ends.
//
// Also what it takes to keep a name that another local account can plant an
// object under (a file in a directory others may write, a shared-memory
// name): telling an object of our own from a planted one, and removing what
// was planted without following it anywhere.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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

// Gives a file that this system creates for several programs (the settings
// file, the result log) its access: mode, and the access group when that
// group exists and this process may give the file to it (else the file keeps
// its creator's group).
AW_EXPORT void ApplySharedFileAccess(int fd, mode_t mode);

// Whether st (from fstat or lstat) is a plain file owned by this process's
// effective user, with no permission bits beyond allowed: a link, a
// directory, a FIFO or another account's file is not.
AW_EXPORT bool IsOwnPlainFile(const struct stat& st, mode_t allowed);

// Removes the object at path when it is still the one that st describes
// (same device and inode): a link itself and never what it names, a file,
// a FIFO, or a directory with everything in it. Returns true when that
// object is no longer at path (removed here or by someone else), false when
// it is there and cannot be removed (another account's object in a sticky
// directory, say).
AW_EXPORT bool RemoveObjectAt(const std::string& path, const struct stat& st);

// Where the POSIX shared-memory object name ("/name") lies in the file
// system, so that a planted object there can be inspected and removed.
AW_EXPORT std::string SharedMemoryPath(const std::string& name);
