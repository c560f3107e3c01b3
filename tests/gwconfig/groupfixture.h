// Reading and writing data groups in tests as short text: "1025=3 257=1"
// (a string item as id="text"), and snapshots made from such text.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/ovfdatagroup.h"
#include "gwconfig/settingssnapshot.h"

namespace gwtest {

inline std::string Text(const COvfDataGroup& group) {
    std::string out;
    for (int i = 0; i < group.GetSize(); ++i) {
        const COvfData& item = group.GetAt(i);
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(item.m_nID) + '=';
        if (item.GetKind() == COvfData::kString) {
            out += '"' + std::string(item.Get_string()) + '"';
        } else if (item.GetKind() == COvfData::kBuffer) {
            out += "buffer[" + std::to_string(item.Get_BufferLength()) + "]";
        } else {
            out += item.Get_string();
        }
    }
    return out;
}

inline std::string Text(const std::vector<COvfDataGroup>& groups) {
    std::string out;
    for (const COvfDataGroup& g : groups) {
        out += (out.empty() ? "" : " | ") + Text(g);
    }
    return out;
}

// "1025=2 1028=\"192.168.0.5\"": numbers as int items, quoted values as text.
inline COvfDataGroup Group(const std::string& text) {
    COvfDataGroup group;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::size_t eq = text.find('=', i);
        UINT id = static_cast<UINT>(std::atoi(text.substr(i, eq - i).c_str()));
        i = eq + 1;
        if (text[i] == '"') {
            std::size_t close = text.find('"', i + 1);
            group.Add(text.substr(i + 1, close - i - 1).c_str(), id);
            i = close + 1;
        } else {
            std::size_t end = text.find(' ', i);
            if (end == std::string::npos) {
                end = text.size();
            }
            group.Add(std::atoi(text.substr(i, end - i).c_str()), id);
            i = end;
        }
    }
    return group;
}

inline CSettingsSnapshot Snapshot(const std::string& text) {
    return CSettingsSnapshot(Group(text));
}

}  // namespace gwtest
