// COvfData: a typed value with its conversions and its compact encoding.
#include "contracts/ovfdata.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ovapi/numbertext.h"
#include "ovdata/lebytes.h"

namespace {

constexpr std::size_t kHeaderBytes = 1 + 4;  // kind, id

// Bytes of the fixed-size value of a number kind; 0 for the others.
int NumberBytes(COvfData::Kind kind) {
    switch (kind) {
        case COvfData::kByte:
        case COvfData::kChar:
            return 1;
        case COvfData::kShort:
        case COvfData::kWord:
            return 2;
        case COvfData::kInt:
        case COvfData::kDword:
        case COvfData::kUint:
        case COvfData::kFloat:
            return 4;
        case COvfData::kLong:
            return 8;
        default:
            return 0;
    }
}

bool IsText(COvfData::Kind kind) {
    return kind == COvfData::kString || kind == COvfData::kBuffer;
}

// A real cut toward zero into the 64-bit range; the bounds keep the cast
// defined for huge values and NaN.
std::int64_t RealToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kMax = 9223372036854774784.0;  // largest double below 2^63
    if (value >= kMax) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -kMax) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// A double narrowed to float; beyond the float range it becomes an infinity
// (the cast itself would be undefined there).
float RealToFloat(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        return value > 0 ? kInfinity : -kInfinity;
    }
    return static_cast<float>(value);
}

// Text as a number, from its start: an integer unless a fraction or exponent
// follows the digits.
bool ParseText(const char* text, std::int64_t& integer, double& real) {
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text) {
        integer = 0;
        real = 0;
        return false;
    }
    if (*end == '.' || *end == 'e' || *end == 'E') {
        real = CTextToDouble(text);
        return true;
    }
    integer = value;
    real = static_cast<double>(value);
    return false;
}

}  // namespace

COvfData::COvfData() = default;

COvfData::COvfData(const char* value, UINT id) : m_nID(id) {
    Set_string(value);
}

COvfData::COvfData(const COvfData& other)
    : m_nID(other.m_nID),
      m_kind(other.m_kind),
      m_integer(other.m_integer),
      m_real(other.m_real),
      m_bytes(other.m_bytes) {}

COvfData& COvfData::operator=(const COvfData& other) {
    if (this != &other) {
        m_nID = other.m_nID;
        m_kind = other.m_kind;
        m_integer = other.m_integer;
        m_real = other.m_real;
        m_bytes = other.m_bytes;
        m_text.clear();
    }
    return *this;
}

COvfData::~COvfData() = default;

void COvfData::SetInteger(Kind kind, std::int64_t value) {
    m_kind = kind;
    m_integer = value;
    m_real = 0;
    m_bytes.clear();
    m_text.clear();
}

void COvfData::SetBytes(Kind kind, const BYTE* data, std::size_t length) {
    m_kind = kind;
    m_integer = 0;
    m_real = 0;
    m_text.clear();
    m_bytes.assign(data, data + length);
    m_bytes.push_back(0);
}

void COvfData::Set_int(int value) {
    SetInteger(kInt, value);
}
void COvfData::Set_short(short value) {
    SetInteger(kShort, value);
}
void COvfData::Set_BYTE(BYTE value) {
    SetInteger(kByte, value);
}
void COvfData::Set_char(char value) {
    SetInteger(kChar, value);
}
void COvfData::Set_WORD(WORD value) {
    SetInteger(kWord, value);
}
void COvfData::Set_DWORD(DWORD value) {
    SetInteger(kDword, value);
}
void COvfData::Set_UINT(UINT value) {
    SetInteger(kUint, value);
}
void COvfData::Set_long(long value) {
    SetInteger(kLong, value);
}

void COvfData::Set_float(float value) {
    SetInteger(kFloat, 0);
    m_real = value;
}

int COvfData::Set_string(const char* value) {
    if (value == nullptr) {
        value = "";
    }
    SetBytes(kString, reinterpret_cast<const BYTE*>(value), std::strlen(value));
    return 1;
}

int COvfData::Set_Buffer(const BYTE* data, WORD length) {
    if (data == nullptr && length != 0) {
        SetBytes(kBuffer, nullptr, 0);
        return 0;
    }
    SetBytes(kBuffer, data, length);
    return 1;
}

std::int64_t COvfData::Integer() const {
    if (m_kind == kFloat) {
        return RealToInteger(m_real);
    }
    if (IsText(m_kind)) {
        std::int64_t integer = 0;
        double real = 0;
        if (ParseText(Get_string(), integer, real)) {
            return RealToInteger(real);
        }
        return integer;
    }
    return m_integer;
}

int COvfData::Get_int() const {
    return static_cast<int>(Integer());
}
short COvfData::Get_short() const {
    return static_cast<short>(Integer());
}
BYTE COvfData::Get_BYTE() const {
    return static_cast<BYTE>(Integer());
}
char COvfData::Get_char() const {
    return static_cast<char>(Integer());
}
WORD COvfData::Get_WORD() const {
    return static_cast<WORD>(Integer());
}
DWORD COvfData::Get_DWORD() const {
    return static_cast<DWORD>(Integer());
}
UINT COvfData::Get_UINT() const {
    return static_cast<UINT>(Integer());
}
long COvfData::Get_long() const {
    return static_cast<long>(Integer());
}

float COvfData::Get_float() const {
    if (m_kind == kFloat) {
        return m_real;
    }
    if (IsText(m_kind)) {
        std::int64_t integer = 0;
        double real = 0;
        ParseText(Get_string(), integer, real);
        return RealToFloat(real);
    }
    return static_cast<float>(m_integer);
}

const char* COvfData::Get_string() const {
    if (IsText(m_kind)) {
        return reinterpret_cast<const char*>(m_bytes.data());
    }
    if (m_kind == kNone) {
        return "";
    }
    char text[64];
    std::to_chars_result result = m_kind == kFloat
                                      ? std::to_chars(text, text + sizeof text, m_real)
                                      : std::to_chars(text, text + sizeof text, m_integer);
    m_text.assign(text, result.ptr);
    return m_text.c_str();
}

const BYTE* COvfData::Get_Buffer() const {
    if (IsText(m_kind)) {
        return m_bytes.data();
    }
    return reinterpret_cast<const BYTE*>(Get_string());
}

WORD COvfData::Get_BufferLength() const {
    std::size_t length = IsText(m_kind) ? m_bytes.size() - 1 : std::strlen(Get_string());
    return static_cast<WORD>(length > 0xFFFF ? 0xFFFF : length);
}

std::size_t COvfData::PayloadSize() const {
    return IsText(m_kind) ? m_bytes.size() - 1 : 0;
}

bool COvfData::operator==(const COvfData& other) const {
    if (m_nID != other.m_nID || m_kind != other.m_kind) {
        return false;
    }
    if (m_kind == kFloat) {
        return m_real == other.m_real;
    }
    if (IsText(m_kind)) {
        return m_bytes == other.m_bytes;
    }
    return m_integer == other.m_integer;
}

std::size_t COvfData::EncodedSize() const {
    if (IsText(m_kind)) {
        return kHeaderBytes + 4 + PayloadSize();
    }
    return kHeaderBytes + static_cast<std::size_t>(NumberBytes(m_kind));
}

void COvfData::Encode(std::vector<BYTE>& out) const {
    out.push_back(m_kind);
    ovdata::PutLe(out, m_nID, 4);
    if (IsText(m_kind)) {
        std::size_t length = PayloadSize();
        ovdata::PutLe(out, length, 4);
        out.insert(out.end(), m_bytes.begin(), m_bytes.begin() + static_cast<long>(length));
    } else if (m_kind == kFloat) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof m_real);
        std::memcpy(&bits, &m_real, sizeof bits);
        ovdata::PutLe(out, bits, 4);
    } else {
        ovdata::PutLe(out, static_cast<std::uint64_t>(m_integer), NumberBytes(m_kind));
    }
}

std::size_t COvfData::Decode(const BYTE* data, std::size_t size) {
    *this = COvfData();
    if (size < kHeaderBytes || data[0] > kLastKind) {
        return 0;
    }
    Kind kind = static_cast<Kind>(data[0]);
    UINT id = static_cast<UINT>(ovdata::GetLe(data + 1, 4));
    std::size_t used = kHeaderBytes;
    const BYTE* value = data + used;
    std::size_t left = size - used;
    if (IsText(kind)) {
        if (left < 4) {
            return 0;
        }
        std::uint64_t length = ovdata::GetLe(value, 4);
        if (length > left - 4 || (kind == kBuffer && length > 0xFFFF)) {
            return 0;
        }
        SetBytes(kind, value + 4, static_cast<std::size_t>(length));
        used += 4 + static_cast<std::size_t>(length);
    } else {
        int bytes = NumberBytes(kind);
        if (left < static_cast<std::size_t>(bytes)) {
            return 0;
        }
        std::uint64_t raw = bytes > 0 ? ovdata::GetLe(value, bytes) : 0;
        switch (kind) {
            case kInt:
                Set_int(static_cast<std::int32_t>(raw));
                break;
            case kShort:
                Set_short(static_cast<std::int16_t>(raw));
                break;
            case kByte:
                Set_BYTE(static_cast<BYTE>(raw));
                break;
            case kChar:
                Set_char(static_cast<char>(raw));
                break;
            case kWord:
                Set_WORD(static_cast<WORD>(raw));
                break;
            case kDword:
                Set_DWORD(static_cast<DWORD>(raw));
                break;
            case kUint:
                Set_UINT(static_cast<UINT>(raw));
                break;
            case kLong:
                Set_long(static_cast<long>(static_cast<std::int64_t>(raw)));
                break;
            case kFloat: {
                std::uint32_t bits = static_cast<std::uint32_t>(raw);
                float real = 0;
                std::memcpy(&real, &bits, sizeof real);
                Set_float(real);
                break;
            }
            default:  // kNone
                break;
        }
        used += static_cast<std::size_t>(bytes);
    }
    m_nID = id;
    return used;
}
