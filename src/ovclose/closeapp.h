// The application closer's entry point: closes every application window of
// the user's desktop before the computer is shut down, has the applications
// save their unsaved documents into the user's document folder, and writes
// what it did into "CLOSEAPP.ini" beside the program (ovcloser.h).
#pragma once

#include "contracts/export.h"

// The module name of the closer's watch-log messages.
inline constexpr const char* kCloseModule = "OvClose.dll";

// Runs one whole closing with the defaults and returns when every listed
// window has been handled. Nothing is reported to the caller: what happened
// is in the report, whose CloseOK section tells that the run finished.
extern "C" AW_EXPORT void OvCloseApp(void);
