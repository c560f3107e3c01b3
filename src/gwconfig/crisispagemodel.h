// CCrisisPageModel: the "Crisis process" page without its widgets: what the
// service does when a condition lasts (shut down or sleep), and after how
// long for each condition. Each row is a switch and its delay; the delay
// edit is enabled only while its switch is on.
//
// With UPS type 1 (contact signals) only the mains-failure and battery-low
// rows exist: the rows for turn-off, disconnection, overheating, overload,
// bypass and failure are hidden, neither read nor sent; so is the runtime
// row, which a contact-signal UPS cannot feed. The battery-capacity row is
// always hidden; its stored values are sent back as they were. The runtime
// row has its minutes of runtime left besides its delay.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CCrisisPageModel : public CPageModel {
public:
    enum class RowKind {
        kAcFailure,   // minutes, 1-999
        kBatteryLow,  // seconds, shown but never editable
        kCapacity,    // percent and minutes, always hidden
        kUpsTurnOff,  // the rest: minutes, 1-999, UPS type 0 only
        kDisconnect,
        kOverheat,
        kOverload,
        kBypass,
        kFailure,
        kRuntimeLow,  // minutes left 1-999 and a delay of 0-999 minutes, UPS type 0 only
    };

    struct Row {
        RowKind kind;
        UINT switchItem;
        UINT delayItem;
        const char* label;  // the check box's text
        const char* unit;   // "Mins" or "Seconds"
        int lowest;
        int highest;
        bool onlyTypeZero;
        bool on = false;
        std::string delay;  // as typed

        // As the snapshot had them.
        bool snapOn = false;
        int snapDelay = 0;

        // A row with a threshold of its own besides the delay: its item,
        // the text after its edit, its range, as typed and as stored.
        UINT thresholdItem = 0;
        const char* thresholdUnit = nullptr;
        int thresholdLowest = 0;
        int thresholdHighest = 0;
        std::string threshold;
        int snapThreshold = 0;
    };

    explicit CCrisisPageModel(int upsType = 1);

    void Load(const CSettingsSnapshot& snapshot) override;
    PageSave Save() override;

    int UpsType() const { return m_upsType; }
    // 0 shut down, 1 sleep.
    int action = 0;

    std::vector<Row>& Rows() { return m_rows; }
    const std::vector<Row>& Rows() const { return m_rows; }
    Row& RowOf(RowKind kind);
    // Whether the row is on the page at all, and whether its delay edit
    // takes input.
    bool Shown(const Row& row) const;
    bool DelayEnabled(const Row& row) const;

    // The capacity row's percentage, hidden with its row.
    int capacityPercent = 50;

private:
    int m_upsType;
    std::vector<Row> m_rows;
    int m_snapAction = 0;
    int m_snapPercent = 50;
};
