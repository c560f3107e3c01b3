// Serial port numbers and the devices behind them. Port n ("COMn") is the
// device named by the key "COMn" of the [PORTS] table of "ampwarden.ini" in
// the program directory (COM7=/dev/ttyUSB0), and otherwise /dev/ttyS<n-1>.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// The device path of port n; empty when n < 1. A [PORTS] value is returned
// as written (the opener refuses one that is not an absolute path).
AW_EXPORT std::string SerialPortDevice(int port);

// Empties ports, then adds, in increasing order, every port number from 1 to
// 255 whose device exists and is a terminal. Real ports are recognised
// through sysfs and never opened (opening would raise DTR and RTS); a serial
// driver's slot without a UART is left out. Pseudo-terminals, which sysfs
// does not list and which have no lines, are opened to be checked.
AW_EXPORT void EnumerateSerialPorts(CUIntArray& ports);
