// The report's reading.
#include "ovclose/closereportreader.h"

#include <unistd.h>

#include <algorithm>

#include "ovapi/profile.h"

namespace {

// More than the closer ever writes (50 windows; a document per pass), so
// that only a damaged file is cut.
constexpr int kMostApplications = 1000;
constexpr int kMostDocuments = 1000;

}  // namespace

CloseReportContents ReadCloseReport(const std::string& path) {
    CloseReportContents report;
    const char* file = path.c_str();
    report.exists = access(file, R_OK) == 0;
    if (!report.exists) {
        return report;
    }
    report.finished = OvGetProfileInt("CloseOK", "CloseOK", 0, file) == 1;
    report.showMsg = OvGetProfileInt("Main", "ShowMsg", 0, file) == 1;
    report.appNumber = OvGetProfileInt("Main", "AppNumber", 0, file);
    // While a run goes on AppNumber is 0: the App<n> entries are counted.
    for (int n = 1; n <= kMostApplications; ++n) {
        std::string key = "App" + std::to_string(n);
        if (!OvProfileHasKey("Main", key, path)) {
            break;
        }
        ClosedApplication app;
        app.name = OvProfileValue("Main", key, "", path);
        app.title = OvProfileValue(app.name, "Title", "", path);
        app.fileNumber = OvGetProfileInt(app.name.c_str(), "FileNumber", 0, file);
        int last = std::min(app.fileNumber - 1, kMostDocuments);
        for (int f = 1; f <= last; ++f) {
            std::string document = OvProfileValue(app.name, "File" + std::to_string(f), "", path);
            if (!document.empty()) {
                app.documents.push_back(document);
            }
        }
        report.applications.push_back(std::move(app));
    }
    return report;
}
