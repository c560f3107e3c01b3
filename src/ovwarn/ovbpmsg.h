// COvBpMsg: calls a pager through a modem on a serial port: the number is
// dialled and the pager code keyed after a dial pause. Diagnostics go to the
// watch log under "OVWARND.dll".
#pragma once

#include "contracts/export.h"

class COvComm;

class AW_EXPORT COvBpMsg {
public:
    COvBpMsg();
    // The serial link is exclusive, so a copy starts uninitialised.
    COvBpMsg(const COvBpMsg& other);
    COvBpMsg& operator=(const COvBpMsg& other);
    // Closes the port.
    virtual ~COvBpMsg();

    // Opens port n (ovcomm/serialports.h) at 19200 baud. 1 when open (at once
    // when already initialised); 0 for a port <= 0 ("COM config error!") or
    // a port that cannot be opened ("init COvComm instence fail!").
    int Init(short port);

    // Calls the pager: "ATH", then "ATDT<dial>" up to tries times while the
    // modem answers BUSY, each answer awaited at most timeoutMs ms (a wait
    // ends early once the modem gives a final result). dial is the number,
    // a "," and the pager code; only digits, "+", "*", "#" and "," pass
    // (ovsms/phonenumber.h), anything else is refused before the modem is
    // spoken to.
    // 1: the modem answered the dial with anything but BUSY, ERROR or NO
    // DIALTONE (a pager call normally ends in NO CARRIER, or nothing but the
    // modem's echo while it still waits for a carrier). 0: empty or refused dial string, not
    // initialised, no answer to "ATH" (no modem), a write that failed (the line is down), ERROR or
    // NO DIALTONE, BUSY or silence on every try.
    int SendMsg(const char* dial, int tries, int timeoutMs);

private:
    int m_bInit = 0;
    COvComm* m_pComm = nullptr;
};
