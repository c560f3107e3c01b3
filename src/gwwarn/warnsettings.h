// CWarnSettings: the channel settings the warning engine keeps from the
// stored items (read at start, updated as the items arrive). The engine's
// thread writes them, the channel workers read a copy per request, so a
// changed value is seen by the next request.
#pragma once

#include <mutex>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"

struct WarnSettingsValues {
    // Channel switches, items 1088-1094.
    int popupOn = 0;
    int soundOn = 0;
    int pagerOn = 0;
    int emailOn = 0;
    int smsOn = 0;
    int netOn = 0;
    int voiceOn = 0;
    // SMS route, 0 GSM modem, 1 web gateway: WARNING `issmsmode` (1350),
    // or 1095 when a member sends that.
    int smsRoute = 0;
    int pagerPort = 0;         // 1281
    std::string smtpServer;    // 1345
    std::string mailbox;       // 1346
    int smtpAuth = 0;          // 1347
    std::string smtpUser;      // 1348
    std::string smtpPassword;  // 1349
    int smsPort = 0;           // 1351
    int smsBaud = 0;           // 1352
    std::string smsCentre;     // 1353
    // The web gateway, 1364-1367.
    std::string smsUrl;
    std::string smsUrlUser;
    std::string smsUrlPassword;
    std::string smsUrlExt;
    int voiceLine = 0;          // 1408
    UINT idleCount = 0;         // 1542: passes before an idle channel releases its device
    int soundOption = 1;        // 1376: sound repeat count
    int netOption = 1;          // 1344: network message repeat count
    int recordEvents = 0;       // 1543
    UINT affairMax = 0;         // 1545: most event rows kept (the table's default until set)
    int capacityThreshold = 0;  // 1115, CRISIS `isbattempper`, percent
    int runtimeThreshold = 0;   // 1119, CRISIS `isruntimemin`, minutes
    int suppress = 0;           // 564, UPS type

    // Whether the channel of a `wt_id` is switched on.
    bool ChannelOn(int warnType) const;
};

class AW_EXPORT CWarnSettings {
public:
    // The values of items that are not stored yet: as WarnSettingsValues
    // says, affairMax the settings table's default.
    CWarnSettings();
    // Takes the item's value when its id is one of the settings; returns
    // whether it was.
    bool Apply(const COvfData& item);
    // Applies every item of a group (the stored values at start).
    void ApplyAll(const COvfDataGroup& group);

    WarnSettingsValues Snapshot() const;

private:
    mutable std::mutex m_lock;
    WarnSettingsValues m_values;
};
