// What the files and shared memory that several programs use have in common:
// the access group "ampwarden", whose members (and root) alone may read or
// change settings and the channel, and the byte-range locks that let
// processes coordinate on such a file. The locks belong to the open file
// description, so two opens in one process exclude each other, and the
// kernel drops them when the process ends, however it ends.
#pragma once

#include <sys/types.h>

#include "contracts/export.h"

// The name of the access group.
AW_EXPORT const char* AccessGroupName();

// The access group's id; false when the group does not exist here.
AW_EXPORT bool FindAccessGroup(gid_t* gid);

// Sets a lock of type F_RDLCK or F_WRLCK on one byte of fd, or clears it
// with F_UNLCK. With wait, blocks until granted (through signals); without,
// false at once when another holds a conflicting lock.
AW_EXPORT bool LockFileByte(int fd, off_t byte, short type, bool wait);
