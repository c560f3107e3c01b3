// Running markers ("Global\\AwService", "Global\\AmpwardenUI", ...): a lock
// file held with flock for the life of the process in /run/ampwarden/ (or
// $XDG_RUNTIME_DIR/ampwarden/ when that cannot be written; the environment
// variable AMPWARDEN_RUNTIME_DIR replaces both; without XDG_RUNTIME_DIR it is
// /tmp/ampwarden-<uid>/). The file is the name after its last backslash,
// prefixed by AMPWARDEN_NAMESPACE when set, plus ".lock". A marker "exists"
// while some process holds its lock, so a crashed holder leaves no stale
// marker; a process that cannot write /run/ampwarden/ looks in both places.
// A per-user directory that is not this account's own, or that others may
// write, is neither used nor looked in.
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
    // another process (or object) holds it or the file cannot be created.
    int Create(const char* name);
    // Gives the marker up (also done by the destructor and by process exit).
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // Whether some process holds the marker, without taking it.
    static bool Exists(const char* name);
    // The lock file that stands for a marker name.
    static std::string PathFor(const char* name);

private:
    int m_fd = -1;
};
