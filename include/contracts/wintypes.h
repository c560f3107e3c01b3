// The fixed-width names that the system's interfaces are written in, so that
// every library and program agrees on the size of a "WORD" or a "DWORD".
#pragma once

#include <cstdint>
#include <vector>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using HWND = void*;
// A module handle is any address inside the loaded module (see GetModuleName);
// null stands for the main program.
using HINSTANCE = const void*;
using CUIntArray = std::vector<UINT>;

// A calendar date and time, field for field as the database facade, the
// schedule runner and the event viewer exchange it (local time).
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;        // 1-31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
