// Answers the design's two operating-system tests. Linux plays the part of
// the NT family (platform id 2) at major version 6 or later, so the branches
// for older systems stay testable where they are pure, with no dead paths.
#pragma once

#include "contracts/export.h"

struct AW_EXPORT PlatformInfo {
    int platformId = 2;
    int majorVersion = 6;

    static PlatformInfo Current();
    bool IsNtFamily() const { return platformId == 2; }
    bool IsVersion6OrLater() const { return IsNtFamily() && majorVersion > 5; }
};
