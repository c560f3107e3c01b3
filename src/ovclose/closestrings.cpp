// The closer's string table.
#include "ovclose/closestrings.h"

#include "ovtranslate/translate.h"

namespace {

const char* const kTexts[] = {
    "Documents saved at shutdown",
    "When this computer was shut down for a power problem, these documents were open and not "
    "saved. They were saved for you under temporary names: open each one and save it where it "
    "belongs.",
    "No document was saved for you at the last shutdown.",
    "(no longer there)",
    "Application",
    "Saved as",
    "&Open folder",
    "&Close",
};

}  // namespace

const char* CloseText(CloseStringId id) {
    return GetTranslateText(kTexts[id]);
}
