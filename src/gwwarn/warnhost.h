// IWarnHost: what a channel worker needs of the warning engine: the current
// settings, the one place where results are recorded, and the voice channel.
#pragma once

#include <string>
#include <vector>

#include "contracts/wintypes.h"
#include "gwwarn/warnsettings.h"

class COvfDataGroup;

class IWarnHost {
public:
    // A copy of the settings as they are now.
    virtual WarnSettingsValues Settings() const = 0;
    // Records one delivery result (warnresultrecorder.h), under the engine's
    // lock; callable from any thread.
    virtual void RecordResult(int channelCode, WORD result, const std::string& from,
                              const std::string& text) = 0;
    // Sends a group on the voice channel. 1 when sent; 0 when the engine
    // has no voice channel (logged at level 400) or the send failed.
    virtual int SendVoiceGroup(const COvfDataGroup& group) = 0;
    // The voice announcer's program and arguments.
    virtual std::vector<std::string> AnnouncerCommand() const = 0;

protected:
    ~IWarnHost() = default;
};
