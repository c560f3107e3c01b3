// Choosing the power backend. Only an unset, empty or "logind" setting
// reaches the real system; everything else stays on this side.
#include "ovpower/powerbackend.h"

#include <cstdlib>
#include <cstring>

#include "ovapi/watch.h"
#include "ovpower/logindpowerbackend.h"
#include "ovpower/recordpowerbackend.h"
#include "ovpower/refusepowerbackend.h"

std::unique_ptr<COvPowerBackend> COvPowerBackend::Create() {
    return CreateFor(std::getenv("AMPWARDEN_POWER_BACKEND"));
}

std::unique_ptr<COvPowerBackend> COvPowerBackend::CreateFor(const char* setting) {
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "logind") == 0) {
        return std::make_unique<CLogindPowerBackend>();
    }
    constexpr const char kRecord[] = "record:";
    if (std::strncmp(setting, kRecord, sizeof(kRecord) - 1) == 0 &&
        setting[sizeof(kRecord) - 1] != '\0') {
        return std::make_unique<CRecordPowerBackend>(setting + sizeof(kRecord) - 1);
    }
    if (std::strcmp(setting, "refuse") == 0) {
        return std::make_unique<CRefusePowerBackend>("backend \"refuse\"");
    }
    WatchLine("OvPower.dll", kWatchError,
              "unknown power backend \"%s\": every power request is refused\n", setting);
    return std::make_unique<CRefusePowerBackend>("unknown backend setting");
}

std::string COvPowerBackend::Describe(const PowerRequest& request) {
    std::string line = request.action == PowerAction::kHibernate ? "hibernate" : "poweroff";
    line += " mode=" + std::to_string(request.mode);
    line += " flags=" + std::to_string(request.flags);
    line += "\n";
    return line;
}
