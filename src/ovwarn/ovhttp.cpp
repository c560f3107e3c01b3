// Form posts over libcurl.
#include "ovwarn/ovhttp.h"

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
    CCurlSession session("http,https", m_pAbort.get());
    const char* form = body != nullptr ? body : "";
    session.Set(CURLOPT_URL, url);
    session.Set(CURLOPT_POST, 1L);
    session.Set(CURLOPT_POSTFIELDS, form);
    session.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(std::strlen(form)));
    // A redirected POST would lose its body; the address is to be fixed.
    session.Set(CURLOPT_FOLLOWLOCATION, 0L);
    session.Set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(DiscardBody));
    session.SetList(CURLOPT_HTTPHEADER, {"Content-Type: application/x-www-form-urlencoded"});
    std::string error;
    if (!session.Perform(&error)) {
        m_lastError = UrlForLog(url) + ": " + error;
        return 0;
    }
    m_status = session.ResponseCode();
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
