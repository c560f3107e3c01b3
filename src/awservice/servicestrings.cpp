// The service's string table.
#include "awservice/servicestrings.h"

#include <array>
#include <utility>

#include "countdown/countdown.h"
#include "ovtranslate/translate.h"

namespace {

constexpr std::array<std::pair<UINT, const char*>, 7> kTexts{{
    {kStrShutdownAfter, kCountdownLineText},
    {kStrEnableSoftware, "Enable software"},
    {kStrLogOutSoftware, "Log out software"},
    {kStrShuttingDown, "Shutting down the system"},
    {kStrShutdownUps, "Shutdown UPS"},
    {kStrOpenLogError, "Open log error!"},
    {kStrShutdownRefused, "The system refused to shut down"},
}};

}  // namespace

const char* ServiceText(UINT id) {
    for (const auto& [textId, text] : kTexts) {
        if (textId == id) {
            return text;
        }
    }
    return "";
}

const char* TranslatedServiceText(UINT id) {
    return GetTranslateText(ServiceText(id));
}
