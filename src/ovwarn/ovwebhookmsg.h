// COvWebhookMsg: posts an event's facts to a webhook receiver over libcurl
// (curlsession.h): application/json, either the plain body or, for ntfy,
// its JSON publish to the URL's topic. Only http:// and https://; an https
// server's certificate and name are checked (against WARNING "cafile" when
// set); a redirect is not followed; the whole exchange is bounded by
// WARNING "sendtimeout" seconds; user and password in the URL are sent as
// HTTP basic authentication and never logged.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"
#include "ovwarn/warnfacts.h"
#include "ovwarn/webhooktarget.h"

class CSendAbort;

class AW_EXPORT COvWebhookMsg {
public:
    COvWebhookMsg() = default;
    virtual ~COvWebhookMsg() = default;

    // A stop of the channel ends a post under way through this handle.
    void SetAbort(std::shared_ptr<CSendAbort> abort) { m_pAbort = std::move(abort); }

    // Posts the facts to the contact (webhooktarget.h). 1 when the server
    // answered with a 2xx status; 0 when the URL is not one, the server is
    // down, refuses, answers another status, or does not answer in time
    // (LastError says which).
    int SendMsg(const std::string& contact, const WarnFacts& facts);

    long LastStatus() const { return m_status; }
    const std::string& LastError() const { return m_lastError; }

private:
    std::shared_ptr<CSendAbort> m_pAbort;
    long m_status = 0;
    std::string m_lastError;
};
