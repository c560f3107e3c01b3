// The report's writing. Each step is one atomic replacement of the file, so
// a reader never sees an application without its section.
#include "ovclose/closereport.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "ovapi/profile.h"
#include "ovapi/watch.h"
#include "ovclose/closeapp.h"

namespace {

const char* const kMain = "Main";
const char* const kCloseOk = "CloseOK";

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

CCloseReport::CCloseReport(std::string path) : m_path(std::move(path)) {}

std::string CCloseReport::SectionName(const std::string& name) {
    std::string section;
    section.reserve(name.size());
    for (char c : name) {
        if (c == '[') {
            c = '(';
        } else if (c == ']') {
            c = ')';
        } else if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
        section += c;
    }
    // The profile reader trims names; a section must read back as written.
    size_t first = section.find_first_not_of(' ');
    size_t last = section.find_last_not_of(' ');
    section = first == std::string::npos ? std::string() : section.substr(first, last - first + 1);
    if (section.empty() || strcasecmp(section.c_str(), kMain) == 0 ||
        strcasecmp(section.c_str(), kCloseOk) == 0) {
        section += " (window)";
        if (section.front() == ' ') {
            section.erase(0, 1);
        }
    }
    return section;
}

void CCloseReport::Begin() {
    m_apps.clear();
    // An installation links the report from the program directory to where
    // variable data lives: the old report there is deleted, the link kept.
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = readlink(m_path.c_str(), target, sizeof target - 1);
        if (length > 0) {
            std::string linked(target, static_cast<size_t>(length));
            if (linked.front() != '/') {
                linked = m_path.substr(0, m_path.rfind('/') + 1) + linked;
            }
            m_path = linked;
        }
    }
    if (unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        WatchLine(kCloseModule, kWatchWarning, "cannot delete the old report %s: %s\n",
                  m_path.c_str(), strerror(errno));
    }
    Write(OvWriteProfileSection(kMain, {{"AppNumber", "0"}, {"ShowMsg", "1"}}, m_path.c_str()) ==
          1);
}

CCloseReport::Application& CCloseReport::Find(const std::string& name, const std::string& title) {
    std::string section = SectionName(name);
    auto [it, added] = m_apps.try_emplace(Lower(section));
    if (added) {
        it->second.section = section;
        std::vector<ProfileSection> sections = {
            {kMain, {{"App" + std::to_string(m_apps.size()), section}}},
            {section, {{"FileNumber", "0"}, {"Title", title}}},
        };
        Write(OvWriteProfileSections(sections, m_path.c_str()) == 1);
    }
    return it->second;
}

void CCloseReport::NoteApplication(const std::string& name, const std::string& title) {
    Find(name, title);
}

void CCloseReport::AddDocument(const std::string& name, const std::string& title,
                               const std::string& path) {
    Application& app = Find(name, title);
    ++app.counter;
    Write(OvWriteProfileSection(app.section.c_str(),
                                {{"Title", title},
                                 {"File" + std::to_string(app.counter - 1), path},
                                 {"FileNumber", std::to_string(app.counter)}},
                                m_path.c_str()) == 1);
}

void CCloseReport::Finish() {
    std::vector<ProfileSection> sections = {
        {kMain, {{"AppNumber", std::to_string(m_apps.size())}, {"ShowMsg", "1"}}},
        {kCloseOk, {{"CloseOK", "1"}}},
    };
    Write(OvWriteProfileSections(sections, m_path.c_str()) == 1);
}

void CCloseReport::Write(bool ok) {
    if (!ok && !m_failureLogged) {
        m_failureLogged = true;
        WatchLine(kCloseModule, kWatchWarning, "cannot write the report %s\n", m_path.c_str());
    }
}
