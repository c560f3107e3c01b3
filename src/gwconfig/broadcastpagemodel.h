// CBroadcastPageModel: the "Broadcast" page without its widgets: whether
// warnings go out as network messages, and how many times each is sent.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/pagemodel.h"

class AW_EXPORT CBroadcastPageModel : public CPageModel {
public:
    CBroadcastPageModel() { Load(CSettingsSnapshot()); }

    void Load(const CSettingsSnapshot& snapshot) override;
    // Always sends the switch and the count, with the closing item.
    PageSave Save() override;

    bool Enabled() const { return m_enabled; }
    // Unchecking puts the count back to 1.
    void SetEnabled(bool on);
    bool TimesEnabled() const { return m_enabled; }
    bool TestEnabled() const { return m_enabled; }

    std::string times;  // as typed

    // The count for a test message; nullopt with the message when it is
    // not a count.
    std::optional<int> TestTimes(std::string* message) const;

private:
    bool m_enabled = false;
};
