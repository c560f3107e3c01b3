// CEventFileList: the list of the sound and telephone pages: one row per
// event of the UPS type (warneventrows.h) with the file the service plays
// for it, as the snapshot had it and as the user set it.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"
#include "gwconfig/settingssnapshot.h"

class AW_EXPORT CEventFileList {
public:
    enum class Kind { kSound, kVoice };

    struct Row {
        UINT textId;
        UINT item;
        std::string file;
        std::string snapFile;
    };

    CEventFileList(int upsType, Kind kind);

    void Load(const CSettingsSnapshot& snapshot);

    const std::vector<Row>& Rows() const { return m_rows; }
    void SetFile(std::size_t row, std::string file);
    // Whether any row's file differs from the snapshot.
    bool Changed() const;
    // Adds every row's file (4 or 18 strings).
    void AddFiles(COvfDataGroup& group) const;

private:
    std::vector<Row> m_rows;
};
