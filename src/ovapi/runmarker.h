// Running markers ("Global\\AwService", "Global\\AmpwardenUI", ...), kept in
// /run/ampwarden/ (or $XDG_RUNTIME_DIR/ampwarden/ when that cannot be
// written; the environment variable AMPWARDEN_RUNTIME_DIR replaces both;
// without XDG_RUNTIME_DIR it is /tmp/ampwarden-<uid>/). A marker's name is
// the part after its last backslash, prefixed by AMPWARDEN_NAMESPACE when
// set. A process that cannot write /run/ampwarden/ looks in both places. A
// per-user directory that is not this account's own, or that others may
// write, is neither used nor looked in.
//
// Two files stand for a marker, because a lock that anyone may test is a
// lock that anyone may take (flock needs only a read-only descriptor):
//
// - "<name>.lock", mode 0600: the holder keeps an exclusive flock on it for
//   its life. This lock alone decides who holds the marker, and no other
//   account can open the file, so none can take the marker from its owner.
// - "<name>.pid", mode 0644: the holder's process id, and a write lock
//   (an open-file-description lock on its first byte) that the holder takes
//   before the file appears under its name. "Exists" tests for that write
//   lock. A write lock needs a descriptor open for writing, which only the
//   file's owner can have, so a stranger can neither fake a running holder
//   nor hide one; a read lock of a stranger does not conflict with the test.
//
// Either lock goes with its process, however it ends, so a crashed holder
// leaves no marker that counts. A file under either name that is not a
// plain file of this account closed to others (a link, a directory, a FIFO,
// another account's file) is removed when this account may remove it, and
// the marker made again; otherwise the marker is not taken. Only markers
// held by root or by this account count for Exists.
#pragma once

#include <string>

#include "contracts/export.h"

class AW_EXPORT CRunMarker {
public:
    CRunMarker() = default;
    ~CRunMarker();
    CRunMarker(const CRunMarker&) = delete;
    CRunMarker& operator=(const CRunMarker&) = delete;

    // Takes the marker. Returns 1 when this object now holds it, 0 when
    // another process (or object) holds it or its files cannot be made.
    int Create(const char* name);
    // Gives the marker up (also done by the destructor and by process exit).
    void Release();
    bool IsHeld() const { return m_lockFd >= 0; }

    // Whether some process holds the marker, without taking it; any user
    // may ask.
    static bool Exists(const char* name);
    // The lock file that stands for a marker name (its ".lock" file; the
    // ".pid" file lies beside it).
    static std::string PathFor(const char* name);

    // The name of a marker held once per user session ("Global\\AmpwardenUI"
    // of the console, the agent's): base, the account's uid and, where
    // logind names it, the session, so that two users (or one user on two
    // seats) each have their own.
    static std::string SessionName(const char* base);

private:
    int m_lockFd = -1;
    int m_pidFd = -1;
    std::string m_pidPath;
};
