// Dotted IPv4 addresses as the address fields take them: four numbers from
// 0 to 255 separated by dots, as a 32-bit number whose most significant
// byte is the first number.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/export.h"

// false for anything else: letters, a missing or fifth part, an empty part,
// a number above 255, blanks inside. Blanks around the whole are allowed.
AW_EXPORT bool ParseIpv4(const std::string& text, std::uint32_t* address);
// "%d.%d.%d.%d".
AW_EXPORT std::string Ipv4Text(std::uint32_t address);
