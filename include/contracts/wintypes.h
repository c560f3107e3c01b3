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
