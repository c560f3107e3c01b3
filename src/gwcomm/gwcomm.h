// CGwComm: the UPS communication module. It joins "Global\\Ampwarden", takes
// its link settings from the values stored there (link 1025, port 1026/1030,
// baud 1027, ip 1028, usb 1029, netport 1037, netver/loadver 1032/1033,
// isnetcontrol 1031, polarity 1034-1036, BatVoltMax 1117, scantime 1555 in
// seconds, 0 continuous, commstopdegree 1556, the battery model 1038 and
// 554 for the runtime of a UPS that reports none), runs one UPS driver on a
// worker thread and publishes the status items 544-551 and 560-568 whenever
// a value changes (all of them once after each connection). It obeys:
//   257  re-open the link with the stored settings
//   272  reload the signal polarity
//   769  self-test, 770 turn-off (see upscommanddecoder.h)
//   771  link test: 5 USB, else the port code; answers 776 (0 connected,
//        1 not) and 777 when the port is missing or in use
//   773, 774  network search, each server found answered with 772
//   780  1: the served status carries FSD (this computer shuts down), 0: no
// and, while it serves this UPS, publishes 781/782 (the monitoring computers
// logged in) whenever they change, at most twice a second;
// it reports 777 when the configured port is missing or in use, and item
// 2 = 2 while a remote UPS cannot be monitored.
// Diagnostics go to the watch log under "GwComm.dll".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "ovcomm/modemlines.h"
#include "ovusbhid/hiddevice.h"

class CGwCommChannel;
class CGwCommWorker;

// For tests and the demo; the service uses the defaults.
struct GwCommOptions {
    std::string channel = "Global\\Ampwarden";
    // A HID device for the USB link instead of hidapi.
    std::function<std::unique_ptr<IHidDevice>()> usbDevice;
    // Modem lines for a contact-signal UPS instead of the serial port's
    // (not owned; must outlive the module).
    IModemLines* signalLines = nullptr;
    int replyTimeoutMs = 1000;  // one exchange with a local UPS
    int reopenMs = 10000;       // a failed link is opened again after this
};

class AW_EXPORT CGwComm {
public:
    CGwComm();
    explicit CGwComm(const GwCommOptions& options);
    virtual ~CGwComm();
    CGwComm(const CGwComm&) = delete;
    CGwComm& operator=(const CGwComm&) = delete;

    // Joins the channel and starts the worker (the argument is not used;
    // the service passes 0). 1 on success; 0 when the channel cannot be
    // joined, the worker cannot start, or this object already runs (logged).
    int Initialize(int flags);

    // The latest value of every item this module published (its status
    // above all), one item per id by rising id; empty before its first
    // reading. Any thread may ask: what the UPS said, whatever other members
    // of the channel have stored under the same ids since.
    COvfDataGroup LatestStatus() const;

private:
    void OnGroup(const COvfDataGroup& group);

    GwCommOptions m_options;
    std::unique_ptr<CGwCommChannel> m_pChannel;
    std::unique_ptr<CGwCommWorker> m_pWorker;
    bool m_running = false;
    mutable std::mutex m_latestLock;
    std::map<UINT, COvfData> m_latest;
};
