// The refusing backend.
#include "ovpower/refusepowerbackend.h"

#include "ovapi/watch.h"

int CRefusePowerBackend::Request(const PowerRequest& request) {
    WatchLine("OvPower.dll", kWatchWarning, "power request refused (%s): %s", m_reason.c_str(),
              Describe(request).c_str());
    return 0;
}
