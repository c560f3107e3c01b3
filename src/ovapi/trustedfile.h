// Which files that several programs share (the settings file, the event
// database) a program may open: the service runs as root and rewrites the
// settings for the members of the access group, so a member must not make it
// read or write another file through a symbolic link, nor a stranger make it
// take settings planted in a directory others may write.
//
// A symbolic link is followed only when this process's user or root owns
// it: a link that a member (or anyone) planted in the shared directory is
// refused, never followed. The file at the end must be a plain file that no
// other account may write and that has no other name (a hard link); where
// its owner is checked too, it must be this process's user, root or a
// member of the access group.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "contracts/export.h"

// Whether a file of that owner is trusted: this process's user, root, or a
// member of the access group (its primary group or one of its members).
AW_EXPORT bool IsTrustedFileOwner(uid_t uid);

// Whether st (from fstat or lstat) is a shared file that may be used, and
// why not (why may be null); with checkOwner its owner must be trusted too.
AW_EXPORT bool IsTrustedSharedFile(const struct stat& st, std::string* why, bool checkOwner = true);

// The file that path names at the end of the symbolic links that this
// process's user or root owns, also when that file does not exist yet (the
// package links the settings file before any program wrote it); path itself
// when it is no link. A relative link is taken from the directory of the
// link. Empty, with why set, for a link of another owner, a chain that loops
// or that cannot be read.
AW_EXPORT std::string ResolveTrustedLinks(const std::string& path, std::string* why);

// Opens path (flags as for open; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are
// added) after ResolveTrustedLinks, and keeps the descriptor only when
// IsTrustedSharedFile holds (with checkOwner). Returns the descriptor, or -1
// with errno ENOENT when the file does not exist, else -1 with why set
// (errno EPERM for a refusal).
AW_EXPORT int OpenTrustedFile(const std::string& path, int flags, std::string* why,
                              bool checkOwner = true);
