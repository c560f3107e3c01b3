// Profile (INI) files. Reads parse the whole file each time: settings files
// are small, and a writer always replaces the file by rename, so a reader
// that opens it sees either the old or the new file whole and needs no lock.
// Writers serialise on an flock of "<file>.lock" and rewrite only the lines
// they change. A writer waits a bounded time for that lock: one stopped or
// hung while it holds it must not keep the service's write-back waiting.
#include "ovapi/profile.h"

#include <fcntl.h>
#include <grp.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "ovapi/filelock.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/sharedaccess.h"
#include "ovapi/text.h"
#include "ovapi/trustedfile.h"
#include "ovapi/utf8cut.h"
#include "ovapi/watch.h"

namespace {

constexpr mode_t kNewFileMode = 0640;
// Longest wait for another writer (ms): a write holds the lock for a read,
// a write and an fsync, which a busy disk can stretch to seconds.
constexpr int kWriteLockWaitMs = 5000;

using ovtext::IsBlank;
using ovtext::SameName;
using ovtext::Trim;

// One line of the file with its line end, kept byte for byte.
struct Line {
    std::string text;
};

enum class Kind { kOther, kSection, kKey };

// What a line says: a section header, a key (with its value), or anything
// else (comments, blank lines, lines without '=').
struct Parsed {
    Kind kind = Kind::kOther;
    std::string_view name;
    std::string_view value;
    size_t valueStart = 0;  // offset just past the '=' of a key line
};

Parsed Parse(const std::string& line) {
    Parsed p;
    // Editors of the other platform start a UTF-8 file with a byte-order
    // mark; it belongs to no name.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text(line);
    size_t skipped = 0;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        skipped = kByteOrderMark.size();
    }
    std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        return p;
    }
    if (t.front() == '[') {
        size_t close = t.find(']');
        p.kind = Kind::kSection;
        p.name =
            Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        return p;
    }
    p.kind = Kind::kKey;
    p.name = Trim(text.substr(0, eq));
    p.value = Trim(text.substr(eq + 1));
    p.valueStart = skipped + eq + 1;
    return p;
}

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        size_t end = nl == std::string::npos ? content.size() : nl + 1;
        lines.push_back({content.substr(pos, end - pos)});
        pos = end;
    }
    return lines;
}

// Reads what fd holds from its start; false on a read error.
bool ReadAll(int fd, std::string* content) {
    content->clear();
    char chunk[8192];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Not the end of the file: a writer must not replace the file
            // with the part that was read.
            content->clear();
            return false;
        }
        if (n == 0) {
            return true;
        }
        content->append(chunk, static_cast<size_t>(n));
    }
}

// The file as the trust rule allows it (trustedfile.h): a file behind a
// link of another account, a FIFO or a hard link reads as missing. Whose
// file it is, is the reader's question (the settings reader asks it).
bool ReadWholeFile(const char* file, std::string* content) {
    content->clear();
    int fd = OpenTrustedFile(file, O_RDONLY, nullptr, false);
    if (fd < 0) {
        return false;
    }
    const bool ok = ReadAll(fd, content);
    close(fd);
    return ok;
}

// The value of section/key in the file and its line (from 1); false when the
// file or key is missing.
bool Lookup(const char* section, const char* key, const char* file, std::string* value,
            int* lineNumber = nullptr) {
    if (section == nullptr || key == nullptr || file == nullptr) {
        return false;
    }
    std::string content;
    if (!ReadWholeFile(file, &content)) {
        return false;
    }
    bool inSection = false;
    bool seenSection = false;
    int number = 0;
    for (const Line& line : SplitLines(content)) {
        ++number;
        Parsed p = Parse(line.text);
        if (p.kind == Kind::kSection) {
            if (inSection) {
                return false;  // only the first section of that name counts
            }
            inSection = !seenSection && SameName(p.name, section);
            seenSection = seenSection || inSection;
        } else if (p.kind == Kind::kKey && inSection && SameName(p.name, key)) {
            *value = std::string(p.value);
            if (lineNumber != nullptr) {
                *lineNumber = number;
            }
            return true;
        }
    }
    return false;
}

// A value never spans lines: a line break inside it would start a new key.
std::string OneLine(const std::string& value) {
    std::string v = value;
    for (char& c : v) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return v;
}

// Sets the keys (a null value removes the key) in the lines of the file;
// with onlyMissing, only the keys that the section lacks are added.
void Apply(std::vector<Line>* lines, const std::string& section,
           const std::vector<std::pair<std::string, const std::string*>>& values,
           bool onlyMissing) {
    std::string eol = "\n";
    if (!lines->empty()) {
        const std::string& first = lines->front().text;
        if (first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0) {
            eol = "\r\n";
        }
    }
    // Locate the first section of that name: its header and its last key.
    std::ptrdiff_t header = -1;
    std::ptrdiff_t end = static_cast<std::ptrdiff_t>(lines->size());
    for (size_t i = 0; i < lines->size(); ++i) {
        Parsed p = Parse((*lines)[i].text);
        if (p.kind != Kind::kSection) {
            continue;
        }
        if (header >= 0) {
            end = static_cast<std::ptrdiff_t>(i);
            break;
        }
        if (SameName(p.name, section)) {
            header = static_cast<std::ptrdiff_t>(i);
        }
    }
    if (header < 0) {
        bool anySet = false;
        for (const auto& kv : values) {
            anySet = anySet || kv.second != nullptr;
        }
        if (!anySet) {
            return;
        }
        if (!lines->empty() && lines->back().text.back() != '\n') {
            lines->back().text += eol;
        }
        lines->push_back({"[" + section + "]" + eol});
        header = static_cast<std::ptrdiff_t>(lines->size()) - 1;
        end = static_cast<std::ptrdiff_t>(lines->size());
    }
    for (const auto& [key, value] : values) {
        std::ptrdiff_t found = -1;
        std::ptrdiff_t lastKey = header;
        for (std::ptrdiff_t i = header + 1; i < end; ++i) {
            Parsed p = Parse((*lines)[i].text);
            if (p.kind != Kind::kKey) {
                continue;
            }
            lastKey = i;
            if (found < 0 && SameName(p.name, key)) {
                found = i;
            }
        }
        if (found >= 0 && onlyMissing) {
            continue;
        }
        if (found >= 0) {
            Line& line = (*lines)[found];
            if (value == nullptr) {
                lines->erase(lines->begin() + found);
                --end;
                continue;
            }
            // Keep the key as it is spelt, the blanks after '=' and the line end.
            size_t start = Parse(line.text).valueStart;
            while (start < line.text.size() &&
                   (line.text[start] == ' ' || line.text[start] == '\t')) {
                ++start;
            }
            std::string ending;
            if (line.text.size() >= 2 && line.text.compare(line.text.size() - 2, 2, "\r\n") == 0) {
                ending = "\r\n";
            } else if (line.text.back() == '\n') {
                ending = "\n";
            }
            line.text = line.text.substr(0, start) + OneLine(*value) + ending;
        } else if (value != nullptr) {
            Line& after = (*lines)[lastKey];
            if (after.text.back() != '\n') {
                after.text += eol;
            }
            lines->insert(lines->begin() + lastKey + 1, Line{key + "=" + OneLine(*value) + eol});
            ++end;
        }
    }
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gives a file that this code creates the settings file's access: owner
// read-write, group read, in the group "ampwarden" when it exists.
void SetNewFileAccess(int fd) {
    ApplySharedFileAccess(fd, kNewFileMode);
}

// A write that the trust rule stops is said, at error level: nothing is
// touched, and the admin must see why the settings did not change.
void Refused(const std::string& file, const std::string& why) {
    WatchLine("OvAPI.dll", kWatchError, "settings file %s not written: %s",
              LoggedValue(file).c_str(), LoggedValue(why).c_str());
}

// Rewrites the file with the change applied, atomically, under the writers'
// lock. Returns false (leaving the file as it was) on any failure.
using Change = std::vector<std::pair<std::string, const std::string*>>;

bool Update(const char* file, const std::vector<std::pair<std::string, Change>>& sections,
            bool onlyMissing = false) {
    if (file == nullptr || *file == '\0') {
        return false;
    }
    // Write through a symbolic link to the file it names, rather than
    // replacing the link by a plain file (an installed program directory
    // links its settings file into /etc/ampwarden/); but only through a link
    // of this user or root: a member of the group who put a link in the
    // shared directory must not have root rewrite the file it names.
    std::string why;
    std::string target = ResolveTrustedLinks(file, &why);
    if (target.empty()) {
        Refused(file, why);
        return false;
    }
    std::string lockPath = target + ".lock";
    int lockFd =
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (lockFd >= 0) {
        SetNewFileAccess(lockFd);
    } else {
        // Without blocking: a FIFO planted under the name must not hang the
        // writer; only a plain file is a lock.
        lockFd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat lockSt {};
        if (lockFd >= 0 && (fstat(lockFd, &lockSt) != 0 || !S_ISREG(lockSt.st_mode))) {
            close(lockFd);
            Refused(target, lockPath + " is not a plain file");
            return false;
        }
    }
    if (lockFd < 0) {
        return false;
    }
    if (!FlockWithin(lockFd, LOCK_EX, kWriteLockWaitMs)) {
        if (errno == EWOULDBLOCK) {
            // Nothing is touched: the holder's own write completes when it
            // goes on, and this one is reported as not written.
            WatchLine("OvAPI.dll", kWatchError,
                      "settings file %s: process %d holds its write lock for more than %d ms; "
                      "not written\n",
                      target.c_str(), static_cast<int>(FlockHolder(lockFd)), kWriteLockWaitMs);
        }
        close(lockFd);
        return false;
    }
    bool ok = false;
    std::string content;
    struct stat st {};
    // The file is read from the descriptor that was checked, never opened
    // again by name; it is replaced by a new file, so that a link or another
    // file swapped in meanwhile is itself replaced, never written through.
    const int current = OpenTrustedFile(target, O_RDONLY, &why, false);
    const int openError = current >= 0 ? 0 : errno;
    const bool existed = current >= 0;
    bool readable = !existed && openError == ENOENT;  // a new file
    if (existed) {
        readable = fstat(current, &st) == 0 && ReadAll(current, &content);
        close(current);
    } else if (openError != ENOENT) {
        Refused(target, why);
    }
    if (readable) {
        std::vector<Line> lines = SplitLines(content);
        for (const auto& [section, values] : sections) {
            Apply(&lines, section, values, onlyMissing);
        }
        std::string out;
        out.reserve(content.size() + 64);
        for (const Line& line : lines) {
            out += line.text;
        }
        // Adding keys of which none is missing leaves the file as it is.
        const bool unchanged = onlyMissing && existed && out == content;
        ok = unchanged;
        // The temporary name is fixed: only the lock holder uses it, and a
        // leftover from a writer that died mid-way is simply replaced.
        std::string tmp = target + ".tmp";
        int fd = -1;
        if (!unchanged) {
            unlink(tmp.c_str());
            fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        }
        if (fd >= 0) {
            if (existed) {
                // Only root may give a file away; any other writer keeps at
                // least the file's group, so that its readers keep access.
                // Failing that, the file is in the writer's own group, whose
                // members must not read what the old group could.
                mode_t mode = st.st_mode & 07777;
                if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
                    fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                    mode &= ~static_cast<mode_t>(S_IRWXG);
                }
                fchmod(fd, mode);
            } else {
                SetNewFileAccess(fd);
            }
            ok = WriteAll(fd, out) && fsync(fd) == 0;
            ok = close(fd) == 0 && ok;
            ok = ok && rename(tmp.c_str(), target.c_str()) == 0;
            if (!ok) {
                unlink(tmp.c_str());
            } else {
                std::string dir = target.substr(0, target.rfind('/') + 1);
                int dirFd =
                    open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dirFd >= 0) {
                    fsync(dirFd);
                    close(dirFd);
                }
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return ok;
}

}  // namespace

int OvGetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                       int size, const char* file) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::string value;
    if (!Lookup(section, key, file, &value)) {
        value = defaultValue == nullptr ? "" : defaultValue;
    }
    size_t n = Utf8CutLength(value, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int OvGetProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    std::string value;
    if (!Lookup(section, key, file, &value) || value.empty()) {
        return defaultValue;
    }
    const char* p = value.c_str();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) {
            n = static_cast<long long>(INT_MAX) + 1;
        }
        ++p;
    }
    if (negative) {
        n = -n;
    }
    if (n > INT_MAX) {
        n = INT_MAX;
    }
    return static_cast<int>(n);
}

int OvWriteProfileString(const char* section, const char* key, const char* value,
                         const char* file) {
    if (section == nullptr || key == nullptr) {
        return 0;
    }
    std::string v = value == nullptr ? "" : value;
    return Update(file, {{section, {{key, value == nullptr ? nullptr : &v}}}}) ? 1 : 0;
}

int OvWriteProfileSection(const char* section,
                          const std::vector<std::pair<std::string, std::string>>& values,
                          const char* file) {
    if (section == nullptr) {
        return 0;
    }
    return OvWriteProfileSections({{section, values}}, file);
}

namespace {

std::vector<std::pair<std::string, Change>> Changes(const std::vector<ProfileSection>& sections) {
    std::vector<std::pair<std::string, Change>> changes;
    changes.reserve(sections.size());
    for (const auto& [section, values] : sections) {
        Change change;
        change.reserve(values.size());
        for (const auto& kv : values) {
            change.emplace_back(kv.first, &kv.second);
        }
        changes.emplace_back(section, std::move(change));
    }
    return changes;
}

}  // namespace

int OvWriteProfileSections(const std::vector<ProfileSection>& sections, const char* file) {
    return Update(file, Changes(sections)) ? 1 : 0;
}

int OvAddMissingProfileKeys(const std::vector<ProfileSection>& sections, const char* file) {
    return Update(file, Changes(sections), true) ? 1 : 0;
}

std::string OvProfileValue(const std::string& section, const std::string& key,
                           const std::string& defaultValue, const std::string& file) {
    std::string value;
    if (!Lookup(section.c_str(), key.c_str(), file.c_str(), &value)) {
        return defaultValue;
    }
    return value;
}

bool OvProfileHasKey(const std::string& section, const std::string& key, const std::string& file) {
    std::string value;
    return Lookup(section.c_str(), key.c_str(), file.c_str(), &value);
}

bool OvProfileFind(const std::string& section, const std::string& key, const std::string& file,
                   std::string* value, int* line) {
    std::string found;
    int number = 0;
    if (!Lookup(section.c_str(), key.c_str(), file.c_str(), &found, &number)) {
        return false;
    }
    if (value != nullptr) {
        *value = std::move(found);
    }
    if (line != nullptr) {
        *line = number;
    }
    return true;
}

std::vector<ProfileEntry> OvProfileEntries(const std::string& file, bool* readable) {
    std::vector<ProfileEntry> entries;
    std::string content;
    const bool ok = ReadWholeFile(file.c_str(), &content);
    if (readable != nullptr) {
        *readable = ok;
    }
    std::string section;
    int number = 0;
    for (const Line& line : SplitLines(content)) {
        ++number;
        Parsed p = Parse(line.text);
        if (p.kind == Kind::kSection) {
            section = std::string(p.name);
            entries.push_back({section, std::string(), std::string(), number});
        } else if (p.kind == Kind::kKey) {
            entries.push_back({section, std::string(p.name), std::string(p.value), number});
        }
    }
    return entries;
}
