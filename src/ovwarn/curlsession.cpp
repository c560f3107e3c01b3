// libcurl, loaded on first use.
#include "ovwarn/curlsession.h"

#include <mutex>

#include "ovwarn/sendersettings.h"
#include "ovwarn/sharedlibrary.h"

// The entry points of libcurl that the senders use.
struct CurlApi {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    void (*easyCleanup)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

namespace {

// The library's soname, stable since 2006.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loaded once and kept for the process's life (libcurl must not be
// unloaded after its global set-up).
const CurlApi* LoadCurl(std::string* error) {
    static std::once_flag once;
    static CurlApi api{};
    static bool ok = false;
    static std::string why;
    std::call_once(once, [] {
        void* library = OpenSharedLibrary(kCurlLibrary, &why);
        if (library == nullptr) {
            return;
        }
        ok = ResolveEntry(library, "curl_global_init", api.globalInit) &&
             ResolveEntry(library, "curl_easy_init", api.easyInit) &&
             ResolveEntry(library, "curl_easy_setopt", api.easySetopt) &&
             ResolveEntry(library, "curl_easy_perform", api.easyPerform) &&
             ResolveEntry(library, "curl_easy_getinfo", api.easyGetinfo) &&
             ResolveEntry(library, "curl_easy_cleanup", api.easyCleanup) &&
             ResolveEntry(library, "curl_easy_strerror", api.easyStrerror) &&
             ResolveEntry(library, "curl_slist_append", api.slistAppend) &&
             ResolveEntry(library, "curl_slist_free_all", api.slistFreeAll);
        if (!ok) {
            why = std::string(kCurlLibrary) + " lacks an entry point the senders need";
            return;
        }
        ok = api.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!ok) {
            why = "libcurl's global set-up failed";
        }
    });
    if (!ok && error != nullptr) {
        *error = why;
    }
    return ok ? &api : nullptr;
}

}  // namespace

CCurlSession::CCurlSession(const char* protocols) {
    m_api = LoadCurl(&m_loadError);
    if (m_api == nullptr) {
        return;
    }
    m_curl = m_api->easyInit();
    if (m_curl == nullptr) {
        m_loadError = "libcurl could not make a transfer";
        return;
    }
    const SenderSettings settings = ReadSenderSettings();
    const long timeout = settings.sendTimeoutSec;
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_ERRORBUFFER, static_cast<void*>(m_errorBuffer));
    Set(CURLOPT_CONNECTTIMEOUT, timeout);
    Set(CURLOPT_TIMEOUT, timeout);
    Set(CURLOPT_PROTOCOLS_STR, protocols);
    Set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
        Set(CURLOPT_CAINFO, settings.caFile.c_str());
    }
}

CCurlSession::~CCurlSession() {
    if (m_curl != nullptr) {
        m_api->easyCleanup(m_curl);
    }
    for (curl_slist* list : m_lists) {
        m_api->slistFreeAll(list);
    }
}

void CCurlSession::Set(CURLoption option, long value) {
    if (m_curl != nullptr) {
        m_api->easySetopt(m_curl, option, value);
    }
}

void CCurlSession::Set(CURLoption option, const char* value) {
    if (m_curl != nullptr) {
        m_api->easySetopt(m_curl, option, value);
    }
}

void CCurlSession::Set(CURLoption option, void* value) {
    if (m_curl != nullptr) {
        m_api->easySetopt(m_curl, option, value);
    }
}

void CCurlSession::Set(CURLoption option, curl_read_callback value) {
    if (m_curl != nullptr) {
        m_api->easySetopt(m_curl, option, value);
    }
}

void CCurlSession::SetList(CURLoption option, const std::vector<std::string>& values) {
    if (m_curl == nullptr) {
        return;
    }
    curl_slist* list = nullptr;
    for (const std::string& value : values) {
        list = m_api->slistAppend(list, value.c_str());
    }
    m_lists.push_back(list);
    m_api->easySetopt(m_curl, option, list);
}

bool CCurlSession::Perform(std::string* error) {
    if (m_curl == nullptr) {
        if (error != nullptr) {
            *error = m_loadError;
        }
        return false;
    }
    m_errorBuffer[0] = '\0';
    const CURLcode code = m_api->easyPerform(m_curl);
    if (code == CURLE_OK) {
        return true;
    }
    if (error != nullptr) {
        *error = m_errorBuffer[0] != '\0' ? m_errorBuffer : m_api->easyStrerror(code);
    }
    return false;
}

long CCurlSession::ResponseCode() const {
    long code = 0;
    if (m_curl != nullptr) {
        m_api->easyGetinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    }
    return code;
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
