// CDocumentFolder: where the closer has the applications save the documents
// that their users left unsaved. It is the owner's own directory,
// "ampwarden-documents-<uid>" of mode 0700 in $TMPDIR, or else in /var/tmp,
// which, unlike /tmp, is not emptied when the system starts again: the
// documents must outlive the shutdown they were saved for. A directory of that
// name that is a symbolic link, not a directory, or another account's is
// refused (another user could read what is saved there, or have planted it);
// the folder is then a fresh, uniquely named directory beside it. One of the
// owner's with a looser mode is closed to 0700.
//
// The documents are named after the local time of their saving,
// "%Y%m%d%H%M%S.tmp"; a name that is taken (two saves in one second) gets
// "_2", "_3" ... before ".tmp", so that no save replaces another.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <set>
#include <string>

#include "contracts/export.h"

class AW_EXPORT CDocumentFolder {
public:
    // base: the directory to make the folder in; owner, group: the account
    // whose applications write into it (the caller's own, or, when the
    // caller is root, the one it chowns the folder to).
    CDocumentFolder(std::string base, uid_t owner, gid_t group);

    // The folder of the account whose desktop is being closed: the caller's
    // own; for root, the session user that USER (or LOGNAME) names, since
    // the service starts the closer as root with that user's environment.
    // Base as said above.
    static CDocumentFolder ForSessionUser();

    // Makes or checks the folder. Returns 1 when Path() is usable, 0 when no
    // folder could be made (logged).
    int Prepare();
    // The folder with a trailing '/'; empty until Prepare succeeded.
    const std::string& Path() const { return m_path; }
    uid_t Owner() const { return m_owner; }

    // A name for the next document, saved at local time now, not yet taken
    // in the folder nor handed out before. Empty when there is no folder.
    std::string NextDocumentPath(std::time_t now);

private:
    bool Adopt(int baseFd, const std::string& name, bool created);

    std::string m_base;
    uid_t m_owner;
    gid_t m_group;
    std::string m_path;
    std::set<std::string> m_issued;
};
