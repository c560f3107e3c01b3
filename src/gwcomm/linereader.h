// The line reading shared by the Megatec links: one WaitForStr-style call
// for '\r', with the over-long and time-out cases told apart.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "contracts/wintypes.h"

// waitForCr(buffer, size, got, timeoutMs) consumes bytes until a '\r' (1) or
// the time-out (0), copying the first size bytes. Returns as
// IUpsByteLink::ReadLine.
int ReadMegatecLine(const std::function<int(BYTE*, DWORD, DWORD*, DWORD)>& waitForCr,
                    std::string& line, std::size_t maxLength, int timeoutMs);
