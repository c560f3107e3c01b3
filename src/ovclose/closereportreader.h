// Reading the closer's report back (closereport.h has the layout): what the
// document list shows after the next logon, and what tests check. A report
// from another writer or a damaged one reads as far as it makes sense:
// missing entries are skipped, counts are bounded.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

struct ClosedApplication {
    std::string name;                    // its App<n> entry, also its section
    std::string title;                   // Title
    int fileNumber = 0;                  // FileNumber as written
    std::vector<std::string> documents;  // File1 ... in order, the missing left out
};

struct CloseReportContents {
    bool exists = false;                          // the file could be read
    bool finished = false;                        // the CloseOK section says the run finished
    bool showMsg = false;                         // Main ShowMsg is 1
    int appNumber = 0;                            // Main AppNumber as written
    std::vector<ClosedApplication> applications;  // App1 ... in order
};

AW_EXPORT CloseReportContents ReadCloseReport(const std::string& path);
