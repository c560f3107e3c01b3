// GwConfig's string table.
#include "gwconfig/gwconfigstrings.h"

#include <cstdarg>
#include <utility>

#include "ovapi/numbertext.h"
#include "ovtranslate/translate.h"

namespace {

constexpr std::pair<UINT, const char*> kTexts[] = {
    {kStrTabShutdown, "Shutdown setting"},
    {kStrTabBase, "Base setting"},
    {kStrTabCrisis, "Crisis process"},
    {kStrTabPolarity, "UPS signal polarity"},
    {kStrTabHistory, "History data setting of saving"},
    {kStrPortHeldByModem, "Communication port has already be used by modem!"},
    {kStrPortHeldByGsmModem, "Communication port has already be used by GSM modem"},
    {kStrUpsConnected, "This UPS is now connected!"},
    {kStrUpsDisconnected, "This UPS is now disconnected!"},
    {kStrSearchTitle, "Search UPS in network"},
    {kStrIpInvalid, "The IP address is Invalid!"},
    {kStrIpRangeReversed, "End ip Address less then start ip address!"},
    {kStrIpRangeTooLong, "The amount of IP address can not more then 254!"},
    {kStrIntegerRange, "Please enter an integer between %d and %d."},
    {kStrTextTooLong, "The %s may hold at most %d bytes."},
    {kStrTextLineBreak, "The %s cannot hold a line break."},
    {kStrDatabaseFailed,
     "The event database cannot be opened. The event log and the warning receivers "
     "cannot be shown or changed until it can; the service's log says why."},
    {kStrNoUpsPort, "Choose the port that the UPS is connected to."},
    {kStrDialogMissing, "This dialog is not available in this version."},
    {kStrFieldRemotePassword, "password of the remote UPS"},
    {kStrFieldAuthorization, "authorization code"},
    {kStrFieldProgram, "command line"},
    {kStrRemoteAddressInvalid,
     "The IP address is Invalid! Enter four numbers from 0 to 255 separated by dots."},
    {kStrEngineFailed, "InitEngin fail!"},
    {kStrPortInUse, "Communication port has already be used!"},
};

}  // namespace

const char* ConfigText(UINT id) {
    for (const auto& [textId, text] : kTexts) {
        if (textId == id) {
            return text;
        }
    }
    return "";
}

const char* TranslatedConfigText(UINT id) {
    return GetTranslateText(ConfigText(id));
}

std::string FormatConfigText(UINT id, ...) {
    va_list args;
    va_start(args, id);
    char buffer[1024];
    // The format is one of the table's (or a translation of one) and takes
    // exactly the values its id documents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = CFormatV(buffer, sizeof buffer, TranslatedConfigText(id), args);
#pragma GCC diagnostic pop
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}
