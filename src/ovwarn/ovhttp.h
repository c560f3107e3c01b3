// COvHTTP: posts a form to a web address over libcurl, for the SMS web
// gateway. Only http:// and https:// addresses are taken; an https server's
// certificate and name are checked (against WARNING "cafile" when set); a
// redirect is not followed; the whole exchange is bounded by WARNING
// "sendtimeout" seconds.
#pragma once

#include <memory>
#include <string>

#include "contracts/export.h"

class CSendAbort;

class AW_EXPORT COvHTTP {
public:
    COvHTTP() = default;
    COvHTTP(const COvHTTP&) = default;
    COvHTTP& operator=(const COvHTTP&) = default;
    virtual ~COvHTTP() = default;

    // Posts body (already form-encoded) as application/x-www-form-urlencoded.
    // 1 when the server answered with a 2xx status; 0 when the address is
    // not http or https, the server is down, refuses, answers another
    // status, or does not answer in time.
    int PostHttp(const char* url, const char* body);

    // What ends a post under way from another thread (null: nothing); once
    // it is aborted, every post gives 0 at once.
    void SetAbort(std::shared_ptr<CSendAbort> abort) { m_pAbort = std::move(abort); }

    // The status of the last answer (0: none), and why the last post failed
    // (empty after a success).
    long LastStatus() const { return m_status; }
    const std::string& LastError() const { return m_lastError; }

private:
    long m_status = 0;
    std::string m_lastError;
    std::shared_ptr<CSendAbort> m_pAbort;
};

// value with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~)
// written as %XX, so it can stand as a form value.
AW_EXPORT std::string FormEscape(const char* value);
