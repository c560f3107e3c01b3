// The catalogue without a database.
#include "gwwarn/fallbackcatalogue.h"

#include <string>

#include "gwwarn/cataloguetext.h"
#include "gwwarn/gwwarnlog.h"
#include "ovapi/statedirectory.h"

namespace {

const char* const kCopyName = "catalogue.sql";

}  // namespace

CWarnCatalogue FallbackCatalogue(bool logWhich) {
    CWarnCatalogue catalogue;
    std::string text, error;
    if (ReadStateFile(kCopyName, &text)) {
        if (ParseCatalogueText(text, &catalogue, &error) && !catalogue.eventTypes.empty()) {
            if (logWhich) {
                WatchLine(kGwWarnModule, kWatchWarning,
                          "the event catalogue last read from the database is used until it can be "
                          "read again");
            }
            return catalogue;
        }
        WatchLine(kGwWarnModule, kWatchWarning,
                  "the copy of the event catalogue is not whole (%s): not used", error.c_str());
    }
    if (!ParseCatalogueText(ShippedCatalogueText(), &catalogue, &error)) {
        WatchLine(kGwWarnModule, kWatchError, "the shipped event catalogue cannot be read: %s",
                  error.c_str());
        return {};
    }
    if (logWhich) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "the shipped event catalogue is used until the database can be read: warnings "
                  "go to its default receivers only");
    }
    return catalogue;
}

bool KeepCatalogueCopy(const CWarnCatalogue& catalogue) {
    return WriteStateFile(kCopyName, CatalogueText(catalogue));
}
