// COvfDataGroup: an ordered list of items, passed by value to SendMsg.
// Positions run from 0. Encode/Decode give the compact binary form the
// message engine carries: a 4-byte little-endian item count, then each item
// in the form of COvfData::Encode.
#pragma once

#include <cstddef>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "contracts/wintypes.h"

class AW_EXPORT COvfDataGroup {
public:
    COvfDataGroup();
    COvfDataGroup(const COvfDataGroup& other);
    COvfDataGroup& operator=(const COvfDataGroup& other);
    virtual ~COvfDataGroup();

    void Add(const COvfData& item);
    void Add(const COvfDataGroup& group);
    void Add(int value, UINT id);
    void Add(short value, UINT id);
    void Add(float value, UINT id);
    void Add(const char* value, UINT id);

    int GetSize() const;
    // The item at a position; an out-of-range position yields an empty item
    // (reading 0 / ""), private to the calling thread and reset on each call.
    COvfData& GetAt(int position);
    const COvfData& GetAt(int position) const;
    // The id of the item at a position; 0 when out of range.
    UINT GetID(int position) const;
    // Position of the first item with that id; -1 when none.
    int GetIndex(UINT id) const;
    // The first item with that id; an absent id yields an empty item reading
    // 0 / "" (shared, never changed).
    const COvfData& operator[](UINT id) const;
    void RemoveAll();

    // Equal items in the same order.
    bool operator==(const COvfDataGroup& other) const;

    // Appends the encoding of the group to out.
    void Encode(std::vector<BYTE>& out) const;
    // Size of the encoding in bytes.
    std::size_t EncodedSize() const;
    // Replaces the group by the one encoded in data[0, size), which must hold
    // exactly one group. Returns false, leaving the group empty, when the
    // buffer is truncated, has bytes left over or is otherwise not a valid
    // group; never reads outside data[0, size).
    bool Decode(const BYTE* data, std::size_t size);

private:
    std::vector<COvfData> m_items;
};
