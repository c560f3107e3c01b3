// Lazily initialised libcurl transfers.
#include "ovwarn/curlsession.h"

#include <curl/curl.h>

#include <mutex>

#include "ovwarn/sendersettings.h"

namespace {

bool GlobalInit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

}  // namespace

CCurlSession::CCurlSession(const char* protocols) {
    if (!GlobalInit()) {
        return;
    }
    m_curl = curl_easy_init();
    if (m_curl == nullptr) {
        return;
    }
    const SenderSettings settings = ReadSenderSettings();
    m_timeoutSec = settings.sendTimeoutSec;
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeoutSec));
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, static_cast<long>(m_timeoutSec));
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, settings.caFile.c_str());
    }
}

CCurlSession::~CCurlSession() {
    if (m_curl != nullptr) {
        curl_easy_cleanup(m_curl);
    }
}

bool CCurlSession::Perform(std::string* error) {
    if (m_curl == nullptr) {
        if (error != nullptr) {
            *error = "libcurl could not be initialised";
        }
        return false;
    }
    m_errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl);
    if (code == CURLE_OK) {
        return true;
    }
    if (error != nullptr) {
        *error = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(code);
    }
    return false;
}

std::string UrlForLog(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start) {
        return url.substr(0, end);
    }
    return url.substr(0, start) +
           url.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}
