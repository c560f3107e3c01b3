// COvfDataGroup: an ordered list of items and its encoding.
#include "contracts/ovfdatagroup.h"

#include "ovdata/lebytes.h"

namespace {

constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kSmallestItem = 5;  // kind and id of an item without value

const COvfData& EmptyItem() {
    static const COvfData empty;
    return empty;
}

}  // namespace

COvfDataGroup::COvfDataGroup() = default;
COvfDataGroup::COvfDataGroup(const COvfDataGroup& other) = default;
COvfDataGroup& COvfDataGroup::operator=(const COvfDataGroup& other) = default;
COvfDataGroup::~COvfDataGroup() = default;

void COvfDataGroup::Add(const COvfData& item) {
    m_items.push_back(item);
}

void COvfDataGroup::Add(const COvfDataGroup& group) {
    if (&group == this) {
        std::vector<COvfData> copy = m_items;
        m_items.insert(m_items.end(), copy.begin(), copy.end());
        return;
    }
    m_items.insert(m_items.end(), group.m_items.begin(), group.m_items.end());
}

void COvfDataGroup::Add(int value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(value);
    m_items.push_back(std::move(item));
}

void COvfDataGroup::Add(short value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_short(value);
    m_items.push_back(std::move(item));
}

void COvfDataGroup::Add(float value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(value);
    m_items.push_back(std::move(item));
}

void COvfDataGroup::Add(const char* value, UINT id) {
    m_items.emplace_back(value, id);
}

int COvfDataGroup::GetSize() const {
    return static_cast<int>(m_items.size());
}

COvfData& COvfDataGroup::GetAt(int position) {
    if (position >= 0 && position < GetSize()) {
        return m_items[static_cast<std::size_t>(position)];
    }
    // Callers may write to what they get; a per-thread scratch item keeps
    // that from touching anything shared.
    thread_local COvfData scratch;
    scratch = COvfData();
    return scratch;
}

const COvfData& COvfDataGroup::GetAt(int position) const {
    if (position >= 0 && position < GetSize()) {
        return m_items[static_cast<std::size_t>(position)];
    }
    return EmptyItem();
}

UINT COvfDataGroup::GetID(int position) const {
    return GetAt(position).m_nID;
}

int COvfDataGroup::GetIndex(UINT id) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].m_nID == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const COvfData& COvfDataGroup::operator[](UINT id) const {
    return GetAt(GetIndex(id));
}

void COvfDataGroup::RemoveAll() {
    m_items.clear();
}

bool COvfDataGroup::operator==(const COvfDataGroup& other) const {
    return m_items == other.m_items;
}

std::size_t COvfDataGroup::EncodedSize() const {
    std::size_t size = kCountBytes;
    for (const COvfData& item : m_items) {
        size += item.EncodedSize();
    }
    return size;
}

void COvfDataGroup::Encode(std::vector<BYTE>& out) const {
    out.reserve(out.size() + EncodedSize());
    ovdata::PutLe(out, m_items.size(), kCountBytes);
    for (const COvfData& item : m_items) {
        item.Encode(out);
    }
}

bool COvfDataGroup::Decode(const BYTE* data, std::size_t size) {
    m_items.clear();
    if (data == nullptr || size < kCountBytes) {
        return false;
    }
    std::size_t count = static_cast<std::size_t>(ovdata::GetLe(data, kCountBytes));
    std::size_t offset = kCountBytes;
    // A count that the bytes cannot hold is corrupt; checking it first keeps
    // a forged count from reserving memory.
    if (count > (size - offset) / kSmallestItem) {
        return false;
    }
    m_items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        COvfData item;
        std::size_t used = item.Decode(data + offset, size - offset);
        if (used == 0) {
            m_items.clear();
            return false;
        }
        offset += used;
        m_items.push_back(std::move(item));
    }
    if (offset != size) {
        m_items.clear();
        return false;
    }
    return true;
}
