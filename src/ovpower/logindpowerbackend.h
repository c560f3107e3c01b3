// The real power backend: org.freedesktop.login1.Manager on the system bus,
// never interactive. A forced request (modes 1 and 2, and the service's
// hibernation) overrides blocking inhibitors; a plain one respects them.
#pragma once

#include "ovpower/powerbackend.h"

class AW_EXPORT CLogindPowerBackend : public COvPowerBackend {
public:
    // Returns 1 when logind accepted the call, 0 when the bus cannot be
    // reached or logind refused (not allowed, blocked by an inhibitor).
    int Request(const PowerRequest& request) override;
};
