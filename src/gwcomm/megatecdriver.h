// CMegatecDriver: a UPS that speaks the Megatec protocol ("Q1" status, "F"
// ratings, T/TL/T<n>/CT/S<n>/S<n>R<m>/C/Q commands) over a byte line. The
// line comes from one or more candidates tried in order (port code 300 tries
// USB, then each serial port); the first whose UPS gives a valid Q1 reply is
// kept. Bad replies (garbage, truncated, over-long, an echo of the command)
// fail that poll and are logged, once per run of bad replies; nothing of them
// is ever reported as status. A reply of the right form with a number out of
// its range is used without that number (unknown, not published), and the
// field is logged once until it reads right again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "gwcomm/megatecprotocol.h"
#include "gwcomm/upsbytelink.h"
#include "gwcomm/upsdriver.h"

class AW_EXPORT CMegatecDriver : public CUpsDriver {
public:
    // Opens one candidate line: the link, or null when it cannot be opened;
    // sets unavailable when the port is missing or held by another program.
    using LinkOpener = std::function<std::unique_ptr<IUpsByteLink>(bool& unavailable)>;

    // batVoltMax: the BatVoltMax setting (0: none) for the capacity
    // estimate. replyTimeoutMs bounds each exchange.
    CMegatecDriver(std::vector<LinkOpener> candidates, float batVoltMax, const char* name,
                   int replyTimeoutMs = 1000);
    ~CMegatecDriver() override;

    int Open() override;
    int Poll(UpsStatus& status) override;
    int Command(const UpsCommand& command) override;
    void Close() override;
    bool Info(UpsInfo& info) const override;
    const char* Name() const override { return m_name.c_str(); }
    bool PortUnavailable() const override { return m_portUnavailable; }
    int MaxTurnOffDelay() const override { return 600; }
    // Every poll is a request and its reply on the line.
    bool PollPacedByTheUps() const override { return true; }
    bool CanDo(const UpsCommand& command) const override;

    // Longest reply line accepted; a Q1 reply is 46 bytes.
    static constexpr std::size_t kMaxReply = 128;

private:
    // Sends request and reads its reply line, skipping an echo of the
    // request. 1 and the reply, or 0 (logged).
    int Exchange(const char* request, std::string& reply);
    int PollOn(IUpsByteLink& link, UpsStatus& status);
    void LogBad(const char* what, const std::string& reply);
    void LogBadFields(unsigned badFields, const std::string& reply);
    void LogBadField(const char* field, const std::string& reply);

    std::vector<LinkOpener> m_candidates;
    float m_batVoltMax;
    std::string m_name;
    int m_replyTimeoutMs;
    std::unique_ptr<IUpsByteLink> m_pLink;
    MegatecRating m_rating;
    bool m_hasRating = false;
    bool m_portUnavailable = false;
    bool m_badLogged = false;
    unsigned m_badFieldsLogged = 0;  // MegatecQ1Field bits already told
};
