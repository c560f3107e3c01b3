// Bounded waits on the whole-file locks (flock) that writers of shared files
// take, and who holds such a lock. A process stopped or hung while it holds
// one must not keep every other writer waiting with it: a writer gives up
// after a bound and can say which process held the lock.
#pragma once

#include <sys/types.h>

#include "contracts/export.h"

// Takes an flock (LOCK_EX or LOCK_SH) on fd, waiting at most ms
// milliseconds. false when the time passed with the lock held by another
// (errno EWOULDBLOCK) or when flock failed otherwise (its errno).
AW_EXPORT bool FlockWithin(int fd, int operation, int ms);

// The process id that took an flock on fd's file, as /proc/locks tells it;
// 0 when none is found.
AW_EXPORT pid_t FlockHolder(int fd);
