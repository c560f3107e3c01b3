// What a warning says of where and when: the computer's name, the UPS's
// name and link, the time with its zone, the event and the readings that
// matter, and for a crisis what will happen and when ("this computer shuts
// down at 14:32:05 unless the mains return"). The receiver's own texts stay
// where they are (the e-mail's subject and body, the SMS message, the
// network message); the facts go around them, within each channel's room:
//   e-mail   subject "[host] " and the definition's subject; the facts as
//            lines after the definition's body
//   SMS      the most important first (host, the event, the outcome, the
//            time, the readings), whole pieces dropped from the end until
//            it fits: 70 characters through the GSM modem (UCS2), through
//            the web gateway 160 when every character is of the GSM
//            alphabet's ASCII part, else 70
//   network  one line of the same pieces, within its field
//   pager    digits only: its code as it is
// Sound and voice carry files and are left as they are.
#pragma once

#include <ctime>
#include <string>

#include "contracts/export.h"
#include "gwwarn/warncatalogue.h"

class COvfDataGroup;

struct AW_EXPORT WarnWording {
    std::string host;
    std::string ups;       // [NETWORK] upsname
    std::string link;      // "COM9", "USB", a remote address
    std::string time;      // "2024-05-01 14:30:05 CEST"
    std::string clock;     // "14:30:05 CEST"
    std::string readings;  // eventreadings.h
    std::string outcome;   // "this computer shuts down at 14:35:05 unless ..."; "" for none
};

// The outcome of event for this computer, from the values on the channel
// at now: for a crisis whose rule is on, the power-off (or hibernation)
// when its delay runs out, or sooner when a countdown that runs already
// ends first; "" for any other event.
AW_EXPORT std::string WarnOutcome(int eventId, const COvfDataGroup& stored, std::time_t now);

// The wording's time and clock of when, in the local zone.
AW_EXPORT void SetWarnTime(WarnWording& wording, std::time_t when);

// The definition as its channel sends it, the wording put around its texts.
// smsThroughModem: the SMS route is the GSM modem (UCS2, 70 characters).
AW_EXPORT CWarnDefinition Worded(const CWarnDefinition& definition, const WarnWording& wording,
                                 bool smsThroughModem);

// The SMS text for the receiver's message and the wording: within 70 UCS2
// units through the modem, through the gateway within 160 GSM units (the
// extension table's characters count two) when all of it is of the GSM
// alphabet, else 70; and within bytes, the record's room.
AW_EXPORT std::string WordedSms(const std::string& message, const WarnWording& wording,
                                bool throughModem, std::size_t bytes);
// Whether text is all of the GSM alphabet (printable ASCII but '`').
AW_EXPORT bool IsGsmText(const std::string& text);
