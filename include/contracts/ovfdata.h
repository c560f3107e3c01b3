// COvfData: one typed value tagged with an item id, the unit that programs put
// on the message engine. The value is one of the kinds below; Get_* converts
// it to the kind asked for (a value stored as UINT reads through Get_int, one
// stored as int through Get_short, numbers read as text and text as numbers).
#pragma once

#include <cstddef>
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
    // Store a copy; 1 on success (a null string stores an empty one).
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
    // The stored text (a number is formatted); lives as long as the item and
    // until its next Set_*.
    const char* Get_string() const;
    // The stored bytes of a buffer (a string's bytes without the final zero).
    const BYTE* Get_Buffer() const;
    WORD Get_BufferLength() const;

    Kind GetKind() const { return m_kind; }
    bool operator==(const COvfData& other) const;

private:
    void SetNumber(Kind kind, long double value);
    long double Number() const;

    Kind m_kind = kNone;
    long double m_number = 0;        // every numeric kind, exactly
    std::vector<BYTE> m_bytes;       // string (zero-terminated) or buffer
    mutable std::string m_text;      // Get_string of a number
};
