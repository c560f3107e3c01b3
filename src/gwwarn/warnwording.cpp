// Putting where and when around a warning's texts.
#include "gwwarn/warnwording.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"
#include "crisis/crisisconditions.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnrequest.h"

namespace {

constexpr std::size_t kSmsUcs2Room = 70;
constexpr std::size_t kSmsGsmRoom = 160;

int StoredInt(const COvfDataGroup& stored, UINT id, int fallback) {
    const int at = stored.GetIndex(id);
    return at < 0 ? fallback : stored.GetAt(at).Get_int();
}

std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first limit characters, never inside a character.
std::string CutCharacters(const std::string& text, std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string Clock(std::time_t when, const char* format) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// The pieces of a short warning, the most important first.
std::vector<std::string> Pieces(const std::string& message, const WarnWording& w) {
    std::vector<std::string> pieces{"[" + w.host + "] " + message};
    if (!w.outcome.empty()) {
        pieces.push_back(w.outcome);
    }
    pieces.push_back("at " + w.clock);
    if (!w.readings.empty()) {
        pieces.push_back(w.readings);
    }
    pieces.push_back("UPS " + w.ups + " on " + w.link);
    return pieces;
}

std::string Joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < pieces.size(); ++i) {
        text += (i == 0 ? "" : "; ") + pieces[i];
    }
    return text;
}

}  // namespace

std::string WarnOutcome(int eventId, const COvfDataGroup& stored, std::time_t now) {
    const CrisisCondition* crisis = FindCrisisByEvent(static_cast<UINT>(eventId));
    if (crisis == nullptr || StoredInt(stored, crisis->switchItem, 0) != 1) {
        return "";
    }
    long long seconds =
        crisis->DelaySeconds(static_cast<UINT>(StoredInt(stored, crisis->delayItem, 0)));
    // A countdown that runs already and ends sooner keeps its time.
    const int owner = StoredInt(stored, kItemCountdownOwner, -1);
    const int left = StoredInt(stored, kItemCountdownLeft, -1);
    if (owner >= 0 && owner != eventId && left >= 0 && left < seconds) {
        seconds = left;
    }
    const bool hibernate = StoredInt(stored, kItemCloseType, 0) != 0;
    return std::string("this computer ") + (hibernate ? "hibernates" : "shuts down") + " at " +
           Clock(now + static_cast<std::time_t>(seconds), "%H:%M:%S") + " unless " + crisis->unless;
}

void SetWarnTime(WarnWording& wording, std::time_t when) {
    wording.time = Clock(when, "%Y-%m-%d %H:%M:%S %Z");
    wording.clock = Clock(when, "%H:%M:%S %Z");
}

bool IsGsmText(const std::string& text) {
    // Printable ASCII is in the GSM alphabet, but for the grave accent.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7e && c != '`';
    });
}

std::size_t SmsUnits(const std::string& text, bool gsm) {
    if (!gsm) {
        return Characters(text);  // UCS2: one unit a character of the BMP
    }
    // The characters of the GSM extension table take two.
    return text.size() +
           static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
               return std::string_view("[]{}\\~|^").find(c) != std::string_view::npos;
           }));
}

std::string WordedSms(const std::string& message, const WarnWording& wording, bool throughModem,
                      std::size_t bytes) {
    const std::vector<std::string> pieces = Pieces(message, wording);
    // The alphabet is the whole text's: one character beyond the GSM
    // alphabet sends all of it as UCS2; the modem sends UCS2 always.
    const bool gsm = !throughModem && IsGsmText(Joined(pieces, pieces.size()));
    const std::size_t room = gsm ? kSmsGsmRoom : kSmsUcs2Room;
    for (std::size_t count = pieces.size(); count > 1; --count) {
        const std::string text = Joined(pieces, count);
        if (SmsUnits(text, gsm) <= room && text.size() <= bytes) {
            return text;
        }
    }
    std::string first = pieces.front();
    while (!first.empty() && (SmsUnits(first, gsm) > room || first.size() > bytes)) {
        first = CutCharacters(first, Characters(first) - 1);
    }
    return first;
}

CWarnDefinition Worded(const CWarnDefinition& d, const WarnWording& w, bool smsThroughModem) {
    CWarnDefinition told = d;
    switch (d.warnType) {
        case kWarnTypeEmail: {
            told.desc = "[" + w.host + "] " + d.desc;
            std::string facts = "Host: " + w.host + "\nUPS: " + w.ups + " on " + w.link +
                                "\nTime: " + w.time + "\nEvent: " + d.desc;
            if (!w.readings.empty()) {
                facts += "\nReadings: " + w.readings;
            }
            if (!w.outcome.empty()) {
                std::string outcome = w.outcome;
                outcome[0] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(outcome[0])));
                facts += "\n" + outcome + ".";
            }
            // The receiver's text first, as ever; a body of a blank alone
            // (an empty memo) says nothing.
            const bool blank = d.memo.find_first_not_of(' ') == std::string::npos;
            told.memo = (blank ? "" : d.memo + "\n\n") + facts + "\n";
            break;
        }
        case kWarnTypeSms: {
            told.memo = WordedSms(d.memo, w, smsThroughModem, CWarnRequest::kSmsMessage.size - 1);
            break;
        }
        case kWarnTypeNetMessage:
            told.desc = Joined(Pieces(d.desc, w), 99);
            break;
        default:
            break;  // the pager keys digits; sound and voice carry files
    }
    return told;
}
