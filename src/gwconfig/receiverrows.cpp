// The rows of a receiver and of a channel.
#include "gwconfig/receiverrows.h"

#include <algorithm>

#include "contracts/events.h"
#include "contracts/items.h"
#include "gwconfig/warnchannels.h"

namespace {

struct PagerEvent {
    UINT flagItem;
    UINT codeItem;
    int codeEvent;
    UINT cancelItem;
    int cancelEvent;
    bool typeOne;
};

// The disconnection's code goes with the event of losing the UPS and its
// cancel code with the UPS connected again, as for every other condition.
constexpr PagerEvent kPagerEvents[] = {
    {kItemIsBpVolt, kItemBpVolt, kEventMainsFailed, kItemBpVoltCancel,
     ClearingEventOf(kEventMainsFailed), true},
    {kItemIsBpBat, kItemBpBat, kEventBatteryLow, kItemBpBatCancel,
     ClearingEventOf(kEventBatteryLow), true},
    {kItemIsBpBypass, kItemBpBypass, kEventBypass, kItemBpBypassCancel,
     ClearingEventOf(kEventBypass), false},
    {kItemIsBpHot, kItemBpHot, kEventOverheat, kItemBpHotCancel, ClearingEventOf(kEventOverheat),
     false},
    {kItemIsBpOverload, kItemBpFailure, kEventUpsFailed, kItemBpFailureCancel,
     ClearingEventOf(kEventUpsFailed), false},
    {kItemIsBpFailure, kItemBpOverload, kEventOverload, kItemBpOverloadCancel,
     ClearingEventOf(kEventOverload), false},
    {kItemIsBpPower, kItemBpCommStop, kEventDisconnected, kItemBpCommStopCancel,
     ClearingEventOf(kEventDisconnected), false},
    {kItemIsBpTest, kItemBpTest, kEventSelfTest, kItemBpTestCancel, ClearingEventOf(kEventSelfTest),
     false},
};

struct FileEvent {
    UINT soundItem;
    UINT voiceItem;
    int eventId;
    bool typeOne;         // the telephone's events of a contact-signal UPS
    bool soundTypeOne;    // the sound's events of a contact-signal UPS
    bool phonedTypeZero;  // a new telephone receiver is phoned about it
};

constexpr int kMainsNormal = static_cast<int>(ClearingEventOf(kEventMainsFailed));
constexpr int kBatteryNormal = static_cast<int>(ClearingEventOf(kEventBatteryLow));

constexpr FileEvent kFileEvents[] = {
    {kItemSoundFileVolt, kItemTelFileVolt, kEventMainsFailed, true, true, true},
    {kItemSoundFileBat, kItemTelFileBat, kEventBatteryLow, true, true, true},
    {kItemSoundFileVoltC, kItemTelFileVoltC, kMainsNormal, true, true, true},
    {kItemSoundFileBatC, kItemTelFileBatC, kBatteryNormal, true, true, true},
    {kItemSoundFileBypass, kItemTelFileBypass, kEventBypass, false, false, true},
    {kItemSoundFileHot, kItemTelFileHot, kEventOverheat, false, false, true},
    {kItemSoundOverload, kItemTelOverload, kEventOverload, false, false, true},
    {kItemSoundFileFailure, kItemTelFileFailure, kEventUpsFailed, false, false, true},
    {kItemSoundFileCommStop, kItemTelFileCommStop, kEventDisconnected, false, true, false},
    {kItemSoundFilePower, kItemTelFilePower, kEventUpsTurnOff, false, true, false},
    {kItemSoundFileTest, kItemTelFileTest, kEventSelfTest, false, false, true},
    {kItemSoundFileBypassC, kItemTelFileBypassC, static_cast<int>(ClearingEventOf(kEventBypass)),
     false, false, true},
    {kItemSoundFileHotC, kItemTelFileHotC, static_cast<int>(ClearingEventOf(kEventOverheat)), false,
     false, true},
    {kItemSoundOverloadC, kItemTelOverloadC, static_cast<int>(ClearingEventOf(kEventOverload)),
     false, false, true},
    {kItemSoundFileFailureC, kItemTelFileFailureC,
     static_cast<int>(ClearingEventOf(kEventUpsFailed)), false, false, true},
    {kItemSoundFileCommStopC, kItemTelFileCommStopC,
     static_cast<int>(ClearingEventOf(kEventDisconnected)), false, true, false},
    {kItemSoundFilePowerC, kItemTelFilePowerC, static_cast<int>(ClearingEventOf(kEventUpsTurnOff)),
     false, true, false},
    {kItemSoundFileTestC, kItemTelFileTestC, static_cast<int>(ClearingEventOf(kEventSelfTest)),
     false, false, true},
};

// The events an SMS or e-mail receiver of a contact-signal UPS is told of.
constexpr int kContactSignalEvents[] = {
    kEventBatteryLow,
    kEventMainsFailed,
    kEventUpsTurnOff,
    kEventDisconnected,
    kBatteryNormal,
    kMainsNormal,
    static_cast<int>(ClearingEventOf(kEventUpsTurnOff)),
    static_cast<int>(ClearingEventOf(kEventDisconnected)),
};

std::string Stored(const std::string& text) {
    return text.empty() ? std::string(" ") : text;
}

WarnDefRow Row(int eventId, int channel, const std::string& user, const std::string& target,
               const std::string& desc, const std::string& memo, int userId, int active) {
    return {.eventId = eventId,
            .warnType = channel,
            .active = active,
            .user = user,
            .target = Stored(target),
            .desc = Stored(desc),
            .memo = Stored(memo),
            .userId = userId};
}

}  // namespace

std::vector<WarnDefRow> NewReceiverRows(int channel, const std::string& user,
                                        const std::string& contact, int userId, int upsType,
                                        const CSettingsSnapshot& s,
                                        const std::vector<EventTypeName>& eventTypes) {
    std::vector<WarnDefRow> rows;
    switch (channel) {
        case kChannelPager:
            for (const PagerEvent& e : kPagerEvents) {
                if (upsType == 1 && !e.typeOne) {
                    continue;
                }
                const int on = s.IntOrDefault(e.flagItem) != 0 ? 1 : 0;
                rows.push_back(Row(e.codeEvent, channel, user, contact,
                                   std::to_string(s.IntOrDefault(e.codeItem)), "", userId, on));
                rows.push_back(Row(e.cancelEvent, channel, user, contact,
                                   std::to_string(s.IntOrDefault(e.cancelItem)), "", userId, on));
            }
            break;
        case kChannelSms:
        case kChannelEmail:
        case kChannelWebhook:
        case kChannelCommand:
            for (const EventTypeName& e : eventTypes) {
                if (upsType == 1 &&
                    std::find(std::begin(kContactSignalEvents), std::end(kContactSignalEvents),
                              e.eventId) == std::end(kContactSignalEvents)) {
                    continue;
                }
                // The text of a webhook or command is the event's name too,
                // as an e-mail's subject is.
                rows.push_back(Row(e.eventId, channel, user, contact,
                                   channel == kChannelSms ? "1" : e.desc, e.desc, userId, 1));
            }
            break;
        case kChannelVoice:
            for (const FileEvent& e : kFileEvents) {
                if (upsType == 1 ? !e.typeOne : !e.phonedTypeZero) {
                    continue;
                }
                const std::string file = s.TextOrDefault(e.voiceItem);
                rows.push_back(
                    Row(e.eventId, channel, user, contact, file, "", userId, file.empty() ? 0 : 1));
            }
            break;
        default:
            break;
    }
    return rows;
}

std::vector<ChannelRowUpdate> ChannelRewrite(int channel, int upsType, const CSettingsSnapshot& s) {
    std::vector<ChannelRowUpdate> rows;
    if (channel == kChannelPager) {
        for (const PagerEvent& e : kPagerEvents) {
            if (upsType == 1 && !e.typeOne) {
                continue;
            }
            const int on = s.IntOrDefault(e.flagItem) != 0 ? 1 : 0;
            rows.push_back({e.codeEvent, std::to_string(s.IntOrDefault(e.codeItem)), on});
            rows.push_back({e.cancelEvent, std::to_string(s.IntOrDefault(e.cancelItem)), on});
        }
    } else if (channel == kChannelSound || channel == kChannelVoice) {
        const bool sound = channel == kChannelSound;
        if (sound && s.IntOrDefault(kItemSoundDegree) <= 0) {
            return rows;
        }
        for (const FileEvent& e : kFileEvents) {
            if (upsType == 1 && !(sound ? e.soundTypeOne : e.typeOne)) {
                continue;
            }
            const std::string file = s.TextOrDefault(sound ? e.soundItem : e.voiceItem);
            rows.push_back({e.eventId, Stored(file), file.empty() ? 0 : 1});
        }
    }
    return rows;
}
