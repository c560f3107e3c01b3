// The USB link's daemon thread: runs DaemonPass until stopped. Private to
// OvUsbHidComm.
#pragma once

#include "ovthread/ovthread.h"

class COvUsbHidComm;

class COvUsbProcess : public COvThread {
public:
    explicit COvUsbProcess(COvUsbHidComm* link) : m_link(link) {}
    // Stopped here, while the object the worker calls into still exists.
    ~COvUsbProcess() override;

protected:
    int Run() override;

private:
    COvUsbHidComm* m_link;
};
