// The document list's logic, apart from its window.
#include "ovclose/saveddocumentlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ovclose/closestrings.h"

namespace {

std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string StateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') {
        return std::string(state) + "/ampwarden";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home == '/' ? home : "/") + "/.local/state/ampwarden";
}

}  // namespace

CSavedDocumentList CSavedDocumentList::Load(const std::string& reportPath, uid_t viewer) {
    CSavedDocumentList list;
    list.m_report = ReadCloseReport(reportPath);
    for (const ClosedApplication& app : list.m_report.applications) {
        for (const std::string& path : app.documents) {
            struct stat st {};
            SavedDocument document{app.name, path, true};
            if (stat(path.c_str(), &st) == 0) {
                if (st.st_uid != viewer) {
                    continue;
                }
            } else {
                // Gone, or out of reach: listed only when the folder is the
                // viewer's, so that nobody learns of another user's files.
                struct stat folder {};
                if (errno != ENOENT || stat(Parent(path).c_str(), &folder) != 0 ||
                    folder.st_uid != viewer) {
                    continue;
                }
                document.present = false;
            }
            list.m_documents.push_back(document);
        }
    }
    return list;
}

std::string CSavedDocumentList::Folder() const {
    for (const SavedDocument& document : m_documents) {
        if (document.present) {
            return Parent(document.path);
        }
    }
    return {};
}

std::string CSavedDocumentList::Text() const {
    std::ostringstream out;
    if (m_documents.empty()) {
        out << CloseText(kStrNothingSaved) << "\n";
        return out.str();
    }
    out << CloseText(kStrListTitle) << "\n" << CloseText(kStrListIntro) << "\n\n";
    for (const SavedDocument& document : m_documents) {
        out << "  " << document.application << ": " << document.path;
        if (!document.present) {
            out << " " << CloseText(kStrDocumentGone);
        }
        out << "\n";
    }
    return out.str();
}

bool CSavedDocumentList::ShowAtLogon(int isShowCase, const CloseReportContents& report,
                                     const std::vector<SavedDocument>& documents,
                                     bool alreadyShown) {
    if (isShowCase == 0 || !report.finished || !report.showMsg || alreadyShown) {
        return false;
    }
    for (const SavedDocument& document : documents) {
        if (document.present) {
            return true;
        }
    }
    return false;
}

std::string CSavedDocumentList::ReportStamp(const std::string& reportPath) {
    struct stat st {};
    if (stat(reportPath.c_str(), &st) != 0) {
        return {};
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string CSavedDocumentList::ShownStampFile() {
    return StateDirectory() + "/appinfo-shown";
}

int CSavedDocumentList::RememberShown(const std::string& stamp) {
    std::string dir = StateDirectory();
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            mkdir(dir.substr(0, pos).c_str(), 0700);
        }
    }
    std::string file = ShownStampFile();
    std::string part = file + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << stamp << "\n";
        if (!out) {
            return 0;
        }
    }
    return rename(part.c_str(), file.c_str()) == 0 ? 1 : 0;
}

bool CSavedDocumentList::WasShown(const std::string& stamp) {
    std::ifstream in(ShownStampFile());
    std::string line;
    return !stamp.empty() && std::getline(in, line) && line == stamp;
}
