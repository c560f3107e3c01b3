// COvfData: one typed value tagged with an item id, the unit that programs put
// on the message engine. The value is one of the kinds below; Get_* converts
// it to the kind asked for:
//  - between number kinds as C++ converts integers (a value stored as UINT
//    reads through Get_int, one stored as int through Get_short, a value too
//    wide for the asked kind keeps its low bits); a float read as an integer
//    is cut toward zero and saturated at the 64-bit range (NaN reads 0);
//  - a number read as text is its decimal form ("65" for the char 'A', the
//    shortest round-trip form for a float, "1.5");
//  - text read as a number is parsed like strtoll/strtod from its start
//    ("12abc" reads 12, "2.5" reads 2 through Get_int and 2.5 through
//    Get_float, anything else reads 0);
//  - an item without a value (kNone) reads 0 and "".
// Items are not synchronised: one item is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class AW_EXPORT COvfData {
public:
    enum Kind : BYTE {
        kNone = 0,
        kInt,
        kShort,
        kByte,
        kChar,
        kWord,
        kDword,
        kUint,
        kLong,
        kFloat,
        kString,
        kBuffer,
    };
    static constexpr BYTE kLastKind = kBuffer;

    COvfData();
    COvfData(const char* value, UINT id);
    COvfData(const COvfData& other);
    COvfData& operator=(const COvfData& other);
    virtual ~COvfData();

    UINT m_nID = 0;  // assigned by callers before the item is added

    void Set_int(int value);
    void Set_short(short value);
    void Set_BYTE(BYTE value);
    void Set_char(char value);
    void Set_WORD(WORD value);
    void Set_DWORD(DWORD value);
    void Set_UINT(UINT value);
    void Set_long(long value);
    void Set_float(float value);
    // Store a copy; 1 on success (a null string stores an empty one; a null
    // buffer with a nonzero length stores an empty buffer and returns 0).
    int Set_string(const char* value);
    int Set_Buffer(const BYTE* data, WORD length);

    int Get_int() const;
    short Get_short() const;
    BYTE Get_BYTE() const;
    char Get_char() const;
    WORD Get_WORD() const;
    DWORD Get_DWORD() const;
    UINT Get_UINT() const;
    long Get_long() const;
    float Get_float() const;
    // The stored text (a number is formatted); never null; lives as long as
    // the item and until its next Set_* or assignment.
    const char* Get_string() const;
    // The stored bytes of a buffer or string (a string's bytes without the
    // final zero; a number's text form). Never null.
    const BYTE* Get_Buffer() const;
    // Length of Get_Buffer in bytes, cut at 65535.
    WORD Get_BufferLength() const;

    Kind GetKind() const { return m_kind; }
    // Same id, same kind and same value.
    bool operator==(const COvfData& other) const;

    // The compact form of one item: kind byte, id (4 bytes), then the value:
    // 1, 2, 4 or 8 bytes for the number kinds (little-endian; a float as its
    // IEEE-754 bits, a long always as 8 bytes), a 4-byte length and the bytes
    // for a string or buffer, nothing for kNone.
    void Encode(std::vector<BYTE>& out) const;
    std::size_t EncodedSize() const;
    // Reads one item from data[0, size): the number of bytes it used, or 0
    // (item left empty) when the bytes are truncated or not a valid item.
    std::size_t Decode(const BYTE* data, std::size_t size);
    // Bytes of a string or buffer value (0 for numbers).
    std::size_t PayloadSize() const;

private:
    void SetInteger(Kind kind, std::int64_t value);
    void SetBytes(Kind kind, const BYTE* data, std::size_t length);
    std::int64_t Integer() const;

    Kind m_kind = kNone;
    std::int64_t m_integer = 0;  // every integer kind, exactly
    float m_real = 0;            // kFloat
    std::vector<BYTE> m_bytes;   // string or buffer, always followed by a zero
    mutable std::string m_text;  // Get_string of a number
};
