// Daemon thread of the USB link.
#include "ovusbhid/ovusbprocess.h"

#include "ovusbhid/ovusbhidcomm.h"

COvUsbProcess::~COvUsbProcess() {
    ShutdownThread();
}

int COvUsbProcess::Run() {
    const int waitMs = m_link->DaemonPass();
    // Always go on: a pass that found nothing waits, and a stop request
    // ends that wait at once.
    if (waitMs > 0 && !Sleep(waitMs)) {
        return 0;
    }
    return 1;
}
