// One libcurl transfer per object. libcurl (and through it TLS) is loaded
// and initialised only when the first message goes out: a service whose
// e-mail and web-gateway channels stay idle never maps the library or its
// forty-odd dependencies, nor pays for their set-up.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

struct CurlApi;

class CCurlSession {
public:
    // Loads libcurl once per process (on first use) and makes an easy
    // handle with the options every transfer of ours shares: no signals, the
    // time-out of the settings for connecting and for the whole exchange,
    // certificates and host names checked (against WARNING "cafile" when
    // set), only the given protocols, for redirects too.
    explicit CCurlSession(const char* protocols);
    ~CCurlSession();
    CCurlSession(const CCurlSession&) = delete;
    CCurlSession& operator=(const CCurlSession&) = delete;

    // Whether libcurl is loaded and the handle made; otherwise Perform fails
    // and says why.
    bool Ok() const { return m_curl != nullptr; }
    // curl_easy_setopt with a long, a text, a pointer or a read or write
    // callback (the two have one type).
    void Set(CURLoption option, long value);
    void Set(CURLoption option, const char* value);
    void Set(CURLoption option, void* value);
    void Set(CURLoption option, curl_read_callback value);
    // A list option (receivers, headers), kept until the session ends.
    void SetList(CURLoption option, const std::vector<std::string>& values);
    // curl_easy_perform; true on success, otherwise *error tells why.
    bool Perform(std::string* error);
    // The last answer's response code (0: none).
    long ResponseCode() const;

private:
    const CurlApi* m_api = nullptr;
    CURL* m_curl = nullptr;
    std::vector<curl_slist*> m_lists;
    std::string m_loadError;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// url without any "user:password@" part and without its path, for a log
// line.
std::string UrlForLog(const std::string& url);
