// Little-endian reading and writing of fixed-size integers, the byte order of
// the encoded data groups whatever the machine's own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contracts/wintypes.h"

namespace ovdata {

inline void PutLe(std::vector<BYTE>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// Caller guarantees that bytes are available at data.
inline std::uint64_t GetLe(const BYTE* data, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    }
    return value;
}

}  // namespace ovdata
