// The recording power backend: every request becomes one line appended to a
// file, for tests and the demo. It never contacts the system.
#pragma once

#include <string>

#include "ovpower/powerbackend.h"

class AW_EXPORT CRecordPowerBackend : public COvPowerBackend {
public:
    explicit CRecordPowerBackend(std::string file) : m_file(std::move(file)) {}
    // Appends COvPowerBackend::Describe(request) in one write. Returns 1, or
    // 0 when the file cannot be opened or written (the request is refused).
    int Request(const PowerRequest& request) override;

private:
    std::string m_file;
};
