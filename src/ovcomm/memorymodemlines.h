// An in-memory set of modem lines for tests and the demo: the status lines
// are whatever the fixture sets, the output lines record what was driven.
// Safe to use from several threads.
#pragma once

#include <mutex>

#include "contracts/export.h"
#include "ovcomm/modemlines.h"

class AW_EXPORT CMemoryModemLines : public IModemLines {
public:
    int GetModemStatus(ModemStatus& status) override;
    int SetDtr(bool on) override;
    int SetRts(bool on) override;

    // Fixture side.
    void SetStatus(const ModemStatus& status);
    // Makes every call fail (a port that cannot report its lines).
    void SetFailing(bool failing);
    bool Dtr() const;
    bool Rts() const;
    // How many times an output line was driven (either line).
    int OutputChanges() const;

private:
    mutable std::mutex m_mutex;
    ModemStatus m_status;
    bool m_failing = false;
    bool m_dtr = false;
    bool m_rts = false;
    int m_changes = 0;
};
