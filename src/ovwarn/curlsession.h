// One libcurl transfer at a time per object, over a library that is set up
// only when the first message goes out: an idle service never pays for
// libcurl's and TLS's initialisation.
#pragma once

#include <string>

typedef void CURL;

class CCurlSession {
public:
    // Initialises libcurl once per process (on first use) and makes an easy
    // handle with the options every transfer of ours shares: no signals, the
    // time-out of the settings for connecting and for the whole exchange,
    // certificates and host names checked (against WARNING "cafile" when
    // set), the allowed protocols.
    explicit CCurlSession(const char* protocols);
    ~CCurlSession();
    CCurlSession(const CCurlSession&) = delete;
    CCurlSession& operator=(const CCurlSession&) = delete;

    CURL* Handle() const { return m_curl; }
    bool Ok() const { return m_curl != nullptr; }
    // curl_easy_perform; true on success, otherwise *error tells why.
    bool Perform(std::string* error);
    int TimeoutSec() const { return m_timeoutSec; }

private:
    CURL* m_curl = nullptr;
    int m_timeoutSec = 0;
    char m_errorBuffer[256] = {};
};

// url without any "user:password@" part, for a log line.
std::string UrlForLog(const std::string& url);
