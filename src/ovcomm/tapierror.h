// The text of a telephony (TAPI) result code, as the modem list writes it to
// its trace: the line error names of TAPI for the codes it defines, and a
// plain notice for any other code. A pure function: no telephony library is
// consulted (there is none here), so the same code always gives the same
// text.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Line error codes that the modem list reports for a port it cannot probe.
inline constexpr DWORD kLineErrAllocated = 0x80000001;        // the port is in use
inline constexpr DWORD kLineErrNoDevice = 0x80000042;         // no such device
inline constexpr DWORD kLineErrOperationFailed = 0x80000048;  // it could not be set up
inline constexpr DWORD kLineErrOperationUnavail = 0x80000049;

// 0 gives "LINEERR No Error"; a line error (high bit set) whose low 31 bits
// are 1 to 86 gives its name ("LINEERR_ALLOCATED" ... "LINEERR_NOMULTIPLE
// INSTANCE"), 4 and 49, which TAPI does not use, "LINEERR Unused constant,
// ERROR!!"; any other code "Unknown TAPI error code: 0x%lx".
AW_EXPORT std::string TapiErrorText(DWORD code);
