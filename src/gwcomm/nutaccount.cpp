// Checking an account's password and rights, and reading the accounts file.
#include "gwcomm/nutaccount.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"
#include "ovapi/sharedlibrary.h"
#include "ovapi/watch.h"

namespace {

// The file is small; a bigger one is not an accounts file.
constexpr off_t kMostBytes = 1 << 20;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool NameOk(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && std::strchr("_-.@", ch) == nullptr) {
            return false;
        }
    }
    return true;
}

// libcrypt, loaded when the first hash is read: a server without hashed
// accounts has no use for it. nullptr, so that every hash is refused, when
// it cannot be loaded.
const char* CryptWith(const char* phrase, const char* setting, crypt_data* data) {
    static std::once_flag once;
    static decltype(&crypt_r) hash = nullptr;
    std::call_once(once, [] {
        std::string why;
        void* library = OpenSharedLibrary("libcrypt.so.1", &why);
        if (library == nullptr || !ResolveEntry(library, "crypt_r", hash)) {
            WatchLine("GwComm.dll", kWatchError, "password hashes cannot be checked: %s",
                      library == nullptr ? why.c_str() : "libcrypt lacks crypt_r");
        }
    });
    return hash != nullptr ? hash(phrase, setting, data) : nullptr;
}

// A hash crypt(3) makes: "$id$...", of a method this system's library knows.
bool IsCryptHash(const std::string& text) {
    if (text.size() < 4 || text[0] != '$') {
        return false;
    }
    crypt_data data{};
    const char* out = CryptWith("probe", text.c_str(), &data);
    return out != nullptr && out[0] == '$';
}

std::string Upper(std::string word) {
    for (char& ch : word) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return word;
}

}  // namespace

bool NutAccount::Accepts(const std::string& password) const {
    if (!hash.empty()) {
        // crypt(3) takes its time from the hash's own cost, not from the
        // password given; the comparison of equal lengths is constant.
        auto data = std::make_unique<crypt_data>();
        const char* out = CryptWith(password.c_str(), hash.c_str(), data.get());
        return out != nullptr && out[0] == '$' && SecretsEqual(out, hash);
    }
    return !secret.empty() && SecretsEqual(password, secret);
}

bool NutAccount::MayRun(const std::string& command) const {
    if (allCommands) {
        return true;
    }
    for (const std::string& c : commands) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

bool ReadNutAccounts(const std::string& path, std::vector<NutAccount>& accounts,
                     std::string& error) {
    accounts.clear();
    error.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path + ": others may read or change it (chmod 600)";
    } else if (st.st_uid != 0 && st.st_uid != geteuid()) {
        error = path + ": owned by another user";
    } else if (st.st_size > kMostBytes) {
        error = path + ": too big for an accounts file";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t n = read(fd, text.data(), text.size());
        if (n != st.st_size) {
            error = path + ": cannot be read";
        }
    }
    close(fd);
    if (!error.empty()) {
        return false;
    }
    std::vector<NutAccount> read;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = path + ":" + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = raw;
        if (const std::size_t hashAt = line.find('#'); hashAt != std::string::npos) {
            // A "#" inside a crypt hash is no comment: hashes never hold one.
            line.erase(hashAt);
        }
        line = Trimmed(line);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const std::string name = line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            if (!NameOk(name)) {
                return fail("\"" + line + "\" is no user name in brackets");
            }
            for (const NutAccount& a : read) {
                if (a.name == name) {
                    return fail("user " + name + " is named twice");
                }
            }
            read.emplace_back();
            read.back().name = name;
            continue;
        }
        if (read.empty()) {
            return fail("a setting before the first [user]");
        }
        NutAccount& a = read.back();
        std::string key = line;
        std::string value;
        if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            key = Trimmed(line.substr(0, eq));
            value = Trimmed(line.substr(eq + 1));
        } else if (const std::size_t blank = line.find_first_of(" \t");
                   blank != std::string::npos) {
            key = line.substr(0, blank);
            value = Trimmed(line.substr(blank));
        }
        std::vector<std::string> words;
        if (SplitNutLine(value, words) != NutSplit::kOk) {
            return fail("cannot read \"" + value + "\"");
        }
        key = Upper(key);
        if (key == "PASSWORD") {
            if (words.size() != 1 || !IsCryptHash(words[0])) {
                return fail("the password of " + a.name +
                            " is not a crypt(3) hash (make one with openssl passwd -6)");
            }
            a.hash = words[0];
        } else if (key == "UPSMON") {
            const std::string role = words.size() == 1 ? Upper(words[0]) : "";
            if (role == "PRIMARY" || role == "MASTER") {
                a.monitor = NutAccount::Monitor::kPrimary;
            } else if (role == "SECONDARY" || role == "SLAVE") {
                a.monitor = NutAccount::Monitor::kSecondary;
            } else {
                return fail("upsmon takes primary or secondary");
            }
        } else if (key == "ACTIONS") {
            for (const std::string& w : words) {
                const std::string action = Upper(w);
                if (action == "SET") {
                    a.maySet = true;
                } else if (action != "FSD") {  // never from the network
                    return fail("unknown action " + w);
                }
            }
        } else if (key == "INSTCMDS") {
            for (const std::string& w : words) {
                if (Upper(w) == "ALL") {
                    a.allCommands = true;
                } else {
                    a.commands.push_back(w);
                }
            }
        } else if (key == "ADMIN" && words.empty()) {
            a.maySet = true;
            a.allCommands = true;
        } else {
            return fail("unknown setting \"" + key + "\"");
        }
    }
    for (const NutAccount& a : read) {
        if (a.hash.empty()) {
            error = path + ": user " + a.name + " has no password";
            return false;
        }
    }
    accounts = std::move(read);
    return true;
}
