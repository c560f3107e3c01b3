// WarnFacts: what a webhook or a command receiver is told of one event: the
// event (id, name, level, whether it begins or clears a condition), where
// and when (host, UPS, time), the UPS's readings at that moment, and the
// countdown that runs then. The two ways they travel: a JSON body (plain,
// or as an ntfy message with title, priority and tags) and environment
// variables in the manner of NUT's NOTIFYCMD (NOTIFYTYPE, UPSNAME, and
// AMPWARDEN_* for the rest).
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"

struct AW_EXPORT WarnFacts {
    int eventId = 0;        // 0: a test warning
    std::string eventName;  // the catalogue's name, translated
    std::string message;    // the receiver's text for the event
    int level = 0;          // et_level: 0 general, 1 warning, 2 severe
    std::string host;       // this computer's name
    std::string ups;        // the UPS's name ([NETWORK] upsname, else "ups")
    std::time_t time = 0;   // when the event was detected
    // Readings present at that moment, by name ("input_voltage", ...), each
    // as decimal text with a '.'.
    std::vector<std::pair<std::string, std::string>> readings;
    int countdownEvent = -1;  // the crisis whose countdown runs; -1: none
    int countdownLeft = -1;   // its seconds left as last told; -1: unknown
    // How many onsets of the event this warning stands for: 1, or more when
    // a flapping line's onsets were held back and go out as this one.
    int repeats = 1;

    // Whether the event is a condition's clearing event, and the condition
    // it belongs to (the event itself when it begins one).
    bool Clears() const;
    int Condition() const;
};

// "general", "warning", "severe" for levels 0, 1, 2 (others: "severe").
AW_EXPORT const char* LevelWord(int level);

// NUT's NOTIFYTYPE word for the event where NUT has one (ONBATT, ONLINE,
// LOWBATT, COMMBAD, COMMOK, BYPASS, NOTBYPASS, OVER, NOTOVER, CAL, NOTCAL),
// else a word of ours in the same manner (TEST for a test warning).
AW_EXPORT std::string NotifyType(int eventId);

// The time as ISO 8601 local time with its offset ("2024-05-01T12:00:00+02:00").
AW_EXPORT std::string IsoLocalTime(std::time_t time);

// The plain JSON body: {"event","name","message","level","level_code",
// "state" ("begin", "clear" or "test"),"condition","notify_type","host",
// "ups","time","timestamp","repeats","readings":{...},"countdown":{...}}.
AW_EXPORT std::string WarnFactsJson(const WarnFacts& facts);
// The body of an ntfy JSON publish to topic: title, message (with the
// countdown's seconds left and the repeats, as the other channels' texts
// say them), priority (3 general or cleared, 4 warning, 5 severe) and tags.
AW_EXPORT std::string NtfyJson(const WarnFacts& facts, const std::string& topic);

// The variables a command receiver gets beside its account's own:
// NOTIFYTYPE, UPSNAME ("ups@host"), AMPWARDEN_EVENT, AMPWARDEN_EVENT_NAME,
// AMPWARDEN_MESSAGE, AMPWARDEN_LEVEL, AMPWARDEN_STATE, AMPWARDEN_HOST,
// AMPWARDEN_UPS, AMPWARDEN_TIME, AMPWARDEN_TIMESTAMP, AMPWARDEN_REPEATS,
// one AMPWARDEN_<NAME> per reading (upper case), AMPWARDEN_COUNTDOWN_EVENT
// and AMPWARDEN_COUNTDOWN_LEFT while a countdown runs. Values are single lines:
// a line break or control character becomes a blank.
AW_EXPORT std::vector<std::string> WarnFactsEnvironment(const WarnFacts& facts);

// The facts of a test send from the dialogs or ampwardenctl: event 0, now,
// this host, the UPS named, the readings given.
AW_EXPORT WarnFacts TestWarnFacts(const std::string& ups,
                                  std::vector<std::pair<std::string, std::string>> readings = {});
