// The document folder. Every check works on descriptors opened without
// following links, so a name swapped between the check and the use cannot
// lead the folder elsewhere.
#include "ovclose/documentfolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ovapi/watch.h"
#include "ovclose/closeapp.h"

namespace {

std::string BaseDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/var/tmp";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[device() % (sizeof kLetters - 1)];
    }
    return suffix;
}

}  // namespace

CDocumentFolder::CDocumentFolder(std::string base, uid_t owner, gid_t group)
    : m_base(std::move(base)), m_owner(owner), m_group(group) {
    while (m_base.size() > 1 && m_base.back() == '/') {
        m_base.pop_back();
    }
}

CDocumentFolder CDocumentFolder::ForSessionUser() {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const char* user = std::getenv("USER");
        if (user == nullptr || *user == '\0') {
            user = std::getenv("LOGNAME");
        }
        if (user != nullptr && *user != '\0') {
            if (const passwd* entry = getpwnam(user); entry != nullptr) {
                uid = entry->pw_uid;
                gid = entry->pw_gid;
            }
        }
    }
    return CDocumentFolder(BaseDirectory(), uid, gid);
}

int CDocumentFolder::Prepare() {
    m_path.clear();
    int baseFd = open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) {
        WatchLine(kCloseModule, kWatchError, "no document folder: cannot open %s: %s\n",
                  m_base.c_str(), strerror(errno));
        return 0;
    }
    const std::string name = "ampwarden-documents-" + std::to_string(m_owner);
    bool ok = false;
    bool created = mkdirat(baseFd, name.c_str(), 0700) == 0;
    if (created || errno == EEXIST) {
        ok = Adopt(baseFd, name, created);
    }
    // The usual name is squatted or broken: a fresh one nobody can foresee.
    for (int attempt = 0; !ok && attempt < 5; ++attempt) {
        std::string fresh = name + "-" + RandomSuffix();
        if (mkdirat(baseFd, fresh.c_str(), 0700) == 0) {
            ok = Adopt(baseFd, fresh, true);
        } else if (errno != EEXIST) {
            WatchLine(kCloseModule, kWatchError, "no document folder: cannot make %s/%s: %s\n",
                      m_base.c_str(), fresh.c_str(), strerror(errno));
            break;
        }
    }
    close(baseFd);
    return ok ? 1 : 0;
}

bool CDocumentFolder::Adopt(int baseFd, const std::string& name, bool created) {
    const std::string full = m_base + "/" + name;
    int fd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        WatchLine(
            kCloseModule, kWatchWarning, "document folder %s refused: %s\n", full.c_str(),
            errno == ELOOP || errno == ENOTDIR ? "not a directory of its own" : strerror(errno));
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && created && st.st_uid != m_owner) {
        // Made by root for the session's user: it becomes that user's.
        ok = fchown(fd, m_owner, m_group) == 0 && fstat(fd, &st) == 0;
    }
    if (ok && st.st_uid != m_owner) {
        WatchLine(kCloseModule, kWatchWarning,
                  "document folder %s refused: it belongs to uid %u, not %u\n", full.c_str(),
                  static_cast<unsigned>(st.st_uid), static_cast<unsigned>(m_owner));
        ok = false;
    }
    if (ok && (st.st_mode & 077) != 0) {
        ok = fchmod(fd, 0700) == 0;
    }
    close(fd);
    if (ok) {
        m_path = full + "/";
    }
    return ok;
}

std::string CDocumentFolder::NextDocumentPath(std::time_t now) {
    if (m_path.empty()) {
        return {};
    }
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    for (int n = 1;; ++n) {
        std::string path = m_path + stamp + (n == 1 ? "" : "_" + std::to_string(n)) + ".tmp";
        struct stat st {};
        if (m_issued.count(path) == 0 && lstat(path.c_str(), &st) != 0) {
            m_issued.insert(path);
            return path;
        }
    }
}
