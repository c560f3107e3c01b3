// A power backend that refuses every request: the answer for tests of the
// failure path and for an unknown backend setting.
#pragma once

#include <string>

#include "ovpower/powerbackend.h"

class AW_EXPORT CRefusePowerBackend : public COvPowerBackend {
public:
    explicit CRefusePowerBackend(std::string reason) : m_reason(std::move(reason)) {}
    // Writes the reason to the watch log and returns 0.
    int Request(const PowerRequest& request) override;

private:
    std::string m_reason;
};
