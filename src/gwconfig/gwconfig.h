// CGwConfig: the entry point of the configuration dialogs. The console keeps
// one for its whole life; each Show* runs one modal dialog. The dialogs take
// the current values from the monitoring service over the channel when they
// open and send what the user changed back to it; they write no settings
// file themselves.
//
// Constructing the first CGwConfig joins the channel and connects the event
// database (gwconfiglibrary.h); a failure is reported to the user in a
// message box once. The last CGwConfig destroyed takes that state down.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class QWidget;

class AW_EXPORT CGwConfig {
public:
    CGwConfig();
    virtual ~CGwConfig();
    // A copy is one more user of the shared state, with nothing of its own.
    CGwConfig(const CGwConfig& other);
    CGwConfig& operator=(const CGwConfig& other);

    // "System Setting": link, shutdown, crisis process, polarity or history.
    void ShowSystemConfigDlg();
    // "Warn parameter setting": the warning channels.
    void ShowWarnSettingDlg();
    // "Warning Receiver": who is warned how; needs the database object.
    void ShowWarnUserDlg();
    // "History Event Log": the recorded events; needs the database object.
    void ShowEventDlg();
    // "Schedules": the planned UPS self-tests and turn-offs; needs the
    // database object.
    void ShowScheduleDlg();
    // "History": voltage, load and battery over the last day, week or month
    // from the stored samples, with the crisis events marked.
    void ShowHistoryDlg();

    // 1 for a UPS that reports through contact signals, anything else 0.
    void SetUpsType(int type);
    // The UPS type the installation's settings file names (CONFIG upstype).
    static int ConfiguredUpsType();

    // Appends the titles of the dialogs open now to names.
    void GetWinName(std::vector<std::string>* names) const;

    // The window the dialogs belong to (null: none).
    void SetParentWindow(QWidget* parent) { m_pParent = parent; }

private:
    QWidget* m_pParent = nullptr;
};
