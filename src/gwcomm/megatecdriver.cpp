// The Megatec driver: exchanges over whatever line was found.
#include "gwcomm/megatecdriver.h"

#include "ovapi/watch.h"

namespace {
constexpr const char* kModule = "GwComm.dll";

// A reply as a log line may show it.
std::string Shown(const std::string& reply) {
    std::string shown;
    for (char c : reply.substr(0, 64)) {
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return shown;
}
}  // namespace

CMegatecDriver::CMegatecDriver(std::vector<LinkOpener> candidates, float batVoltMax,
                               const char* name, int replyTimeoutMs)
    : m_candidates(std::move(candidates)),
      m_batVoltMax(batVoltMax),
      m_name(name),
      m_replyTimeoutMs(replyTimeoutMs) {}

CMegatecDriver::~CMegatecDriver() {
    Close();
}

int CMegatecDriver::Open() {
    Close();
    m_badFieldsLogged = 0;
    m_portUnavailable = false;
    bool anyUnavailable = false;
    for (const LinkOpener& opener : m_candidates) {
        bool unavailable = false;
        std::unique_ptr<IUpsByteLink> link = opener(unavailable);
        anyUnavailable = anyUnavailable || unavailable;
        if (!link) {
            continue;
        }
        m_pLink = std::move(link);
        UpsStatus probe;
        if (PollOn(*m_pLink, probe) != 0) {
            std::string reply;
            MegatecRating rating;
            if (Exchange("F\r", reply) != 0 &&
                ParseMegatecRating(reply.data(), reply.size(), rating)) {
                m_rating = rating;
                m_hasRating = true;
            }
            WatchLine(kModule, kWatchProgress, "Megatec UPS found on %s",
                      m_pLink->Describe().c_str());
            return 1;
        }
        WatchLine(kModule, kWatchDetail, "no Megatec UPS answers on %s",
                  m_pLink->Describe().c_str());
        m_pLink.reset();
    }
    // Only a single chosen port counts as missing or in use; an automatic
    // search that finds nothing is just a UPS not found.
    m_portUnavailable = anyUnavailable && m_candidates.size() == 1;
    return 0;
}

int CMegatecDriver::Poll(UpsStatus& status) {
    if (!m_pLink) {
        status.connected = false;
        return 0;
    }
    return PollOn(*m_pLink, status);
}

int CMegatecDriver::PollOn(IUpsByteLink& link, UpsStatus& status) {
    (void)link;
    std::string reply;
    MegatecQ1 q1;
    if (Exchange("Q1\r", reply) == 0) {
        status.connected = false;
        return 0;
    }
    if (!ParseMegatecQ1(reply.data(), reply.size(), q1)) {
        LogBad("Q1 reply not valid", reply);
        status.connected = false;
        return 0;
    }
    m_badLogged = false;
    LogBadFields(q1.badFields, reply);
    MegatecToStatus(q1, m_rating, m_batVoltMax, status);
    return 1;
}

void CMegatecDriver::LogBadFields(unsigned badFields, const std::string& reply) {
    const unsigned fresh = badFields & ~m_badFieldsLogged;
    // A field that reads right again is told again when it next goes bad.
    m_badFieldsLogged = badFields;
    for (unsigned i = 0; i < kQ1FieldCount; ++i) {
        const unsigned field = 1u << i;
        if ((fresh & field) != 0) {
            LogBadField(MegatecQ1FieldName(field), reply);
        }
    }
}

int CMegatecDriver::Exchange(const char* request, std::string& reply) {
    m_pLink->Drain();
    const std::string sent(request);
    if (m_pLink->Send(sent) == 0) {
        LogBad("send failed", std::string());
        return 0;
    }
    const std::string echo = sent.substr(0, sent.size() - 1);
    // A UPS (or a cable) that echoes what it gets: the echo is not a reply.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int got = m_pLink->ReadLine(reply, kMaxReply, m_replyTimeoutMs);
        if (got == 0) {
            LogBad("no reply", std::string());
            return 0;
        }
        if (got < 0) {
            LogBad("reply too long", std::string());
            return 0;
        }
        if (reply != echo) {
            return 1;
        }
    }
    LogBad("only an echo of the request", reply);
    return 0;
}

void CMegatecDriver::LogBad(const char* what, const std::string& reply) {
    if (m_badLogged) {
        return;
    }
    m_badLogged = true;
    WatchLine(kModule, kWatchWarning, "%s: %s \"%s\"",
              m_pLink ? m_pLink->Describe().c_str() : m_name.c_str(), what, Shown(reply).c_str());
}

void CMegatecDriver::LogBadField(const char* field, const std::string& reply) {
    WatchLine(
        kModule, kWatchWarning,
        "%s: the %s of the Q1 reply is out of its range, not published; the rest is used \"%s\"",
        m_pLink ? m_pLink->Describe().c_str() : m_name.c_str(), field, Shown(reply).c_str());
}

int CMegatecDriver::Command(const UpsCommand& command) {
    const std::string line = MegatecCommand(command);
    if (line.empty()) {
        WatchLine(kModule, kWatchWarning,
                  "the Megatec protocol cannot express %s (delay %d s, %d min, restore %d min); "
                  "nothing sent",
                  UpsCommandName(command.kind), command.delaySeconds, command.minutes,
                  command.restoreMinutes);
        return 0;
    }
    if (!m_pLink) {
        WatchLine(kModule, kWatchWarning, "%s not sent: no UPS connected",
                  UpsCommandName(command.kind));
        return 0;
    }
    m_pLink->Drain();
    const int ok = m_pLink->Send(line);
    WatchLine(kModule, ok ? kWatchProgress : kWatchError, "command %s sent to %s: %s",
              line.substr(0, line.size() - 1).c_str(), m_pLink->Describe().c_str(),
              ok ? "ok" : "failed");
    return ok;
}

bool CMegatecDriver::CanDo(const UpsCommand& command) const {
    return !MegatecCommand(command).empty();
}

void CMegatecDriver::Close() {
    m_pLink.reset();
}

bool CMegatecDriver::Info(UpsInfo& info) const {
    if (!m_hasRating) {
        return false;
    }
    info.ratedVoltage = m_rating.voltage;
    info.ratedCurrent = m_rating.current;
    info.ratedBatteryVoltage = m_rating.batteryVoltage;
    info.ratedFrequency = m_rating.frequency;
    return true;
}
