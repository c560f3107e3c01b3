// Form posts over libcurl.
#include "ovwarn/ovhttp.h"

#include <curl/curl.h>

#include <cstring>

#include "ovwarn/curlsession.h"

namespace {

bool IsWebAddress(const char* url) {
    return url != nullptr &&
           (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

// The gateway's answer is not needed; keep the transfer from printing it.
size_t DiscardBody(char* /*data*/, size_t size, size_t count, void* /*user*/) {
    return size * count;
}

}  // namespace

int COvHTTP::PostHttp(const char* url, const char* body) {
    m_status = 0;
    m_lastError.clear();
    if (!IsWebAddress(url)) {
        m_lastError = "the address is not an http:// or https:// address";
        return 0;
    }
    CCurlSession session("http,https");
    CURL* curl = session.Handle();
    if (curl == nullptr) {
        m_lastError = "libcurl could not be initialised";
        return 0;
    }
    const char* form = body != nullptr ? body : "";
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(std::strlen(form)));
    // A redirected POST would lose its body; the address is to be fixed.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    std::string error;
    const bool ok = session.Perform(&error);
    curl_slist_free_all(headers);
    if (!ok) {
        m_lastError = UrlForLog(url) + ": " + error;
        return 0;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_status);
    if (m_status < 200 || m_status > 299) {
        m_lastError = UrlForLog(url) + ": the server answered " + std::to_string(m_status);
        return 0;
    }
    return 1;
}

std::string FormEscape(const char* value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (value == nullptr) {
        return out;
    }
    for (const char* p = value; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
