// CGwWarn: the warning engine of the monitoring service. It turns UPS status
// changes into events, records them, warns every configured receiver on the
// seven channels, writes each delivery attempt to the warning result log and
// announces every warned event with item 259 on the main channel.
// Diagnostics go to the watch log under "GWWARN.dll".
//
// The service creates it once (after its settings are stored on the
// channel), calls Initialize, and deletes it at the end:
//
//   m_pGwWarn = new CGwWarn;
//   m_pGwWarn->Initialize();   // 1 running, 0 not (logged)
//   ...
//   delete m_pGwWarn;          // the voice announcer ends, then the engine
#pragma once

#include <memory>
#include <optional>

#include "contracts/export.h"
#include "gwwarn/gwwarnoptions.h"

class CMsgEngine;
class COvfDataGroup;

class AW_EXPORT CGwWarn {
public:
    CGwWarn();
    explicit CGwWarn(const GwWarnOptions& options);
    // When an engine exists: sends item 773 on the voice channel (the voice
    // announcer ends), then destroys the engine.
    virtual ~CGwWarn();
    CGwWarn(const CGwWarn&) = delete;
    CGwWarn& operator=(const CGwWarn&) = delete;

    // Creates the engine, joins the main and voice channels, starts the
    // database worker (ovdb/dbsettings.h: the shipped "gridwarden.mdb" unless
    // the settings file names another), takes the warning definitions and
    // the event catalogue from it or, while it cannot read them, from the
    // copy last read or the shipped catalogue, and starts the channels that
    // are switched on. Call once. 1 when the engine runs (with or without
    // its database); 0 when the engine cannot be created or the main channel
    // cannot be joined.
    int Initialize();

    // Whether the event's condition holds in a reading of the UPS (status
    // items), as the engine detects it: nothing when the reading lacks the
    // event's item; false for an event the engine does not know, or without
    // an engine.
    std::optional<bool> ConditionHolds(unsigned eventId, const COvfDataGroup& status) const;

    // The engine (null before Initialize), for the tests.
    CMsgEngine* Engine() { return m_pMsgEngine.get(); }

private:
    GwWarnOptions m_options;
    std::unique_ptr<CMsgEngine> m_pMsgEngine;
};
