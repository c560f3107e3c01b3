// libcurl, loaded on first use.
#include "ovwarn/curlsession.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "ovapi/sharedlibrary.h"
#include "ovwarn/sendabort.h"
#include "ovwarn/sendersettings.h"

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
    return LoadedOnce<CurlApi>(
        [](CurlApi& api, std::string& failure) {
            void* library = OpenSharedLibrary(kCurlLibrary, &failure);
            if (library == nullptr) {
                return false;
            }
            bool ok = ResolveEntry(library, "curl_global_init", api.globalInit) &&
                      ResolveEntry(library, "curl_easy_init", api.easyInit) &&
                      ResolveEntry(library, "curl_easy_setopt", api.easySetopt) &&
                      ResolveEntry(library, "curl_easy_perform", api.easyPerform) &&
                      ResolveEntry(library, "curl_easy_getinfo", api.easyGetinfo) &&
                      ResolveEntry(library, "curl_easy_cleanup", api.easyCleanup) &&
                      ResolveEntry(library, "curl_easy_strerror", api.easyStrerror) &&
                      ResolveEntry(library, "curl_slist_append", api.slistAppend) &&
                      ResolveEntry(library, "curl_slist_free_all", api.slistFreeAll);
            if (!ok) {
                failure = std::string(kCurlLibrary) + " lacks an entry point the senders need";
                return false;
            }
            ok = api.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
            if (!ok) {
                failure = "libcurl's global set-up failed";
            }
            return ok;
        },
        error);
}

}  // namespace

CCurlSession::CCurlSession(const char* protocols, CSendAbort* abort) : m_pAbort(abort) {
    if (m_pAbort != nullptr) {
        m_abortId = m_pAbort->Register([this] { ShutSockets(); });
    }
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
    m_timeoutSec = timeout;
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_ERRORBUFFER, static_cast<void*>(m_errorBuffer));
    Set(CURLOPT_CONNECTTIMEOUT, timeout);
    Set(CURLOPT_TIMEOUT, timeout);
    // Each single wait for an answer, which CURLOPT_TIMEOUT does not cover;
    // the watchdog bounds their sum.
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    m_api->easySetopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CCurlSession::OpenSocket);
    m_api->easySetopt(m_curl, CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    m_api->easySetopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &CCurlSession::CloseSocket);
    m_api->easySetopt(m_curl, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    m_api->easySetopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CCurlSession::Progress);
    m_api->easySetopt(m_curl, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    Set(CURLOPT_NOPROGRESS, 0L);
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
    StopWatchdog();
    if (m_pAbort != nullptr) {
        m_pAbort->Unregister(m_abortId);
    }
    for (curl_slist* list : m_lists) {
        m_api->slistFreeAll(list);
    }
}

curl_socket_t CCurlSession::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto* session = static_cast<CCurlSession*>(self);
    std::lock_guard<std::mutex> lock(session->m_socketLock);
    if (session->m_shut) {
        return CURL_SOCKET_BAD;
    }
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0) {
        session->m_sockets.push_back(fd);
    }
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int CCurlSession::CloseSocket(void* self, curl_socket_t socket) {
    auto* session = static_cast<CCurlSession*>(self);
    // Under the lock: a descriptor in the list is always still this
    // transfer's, never a number that another thread has been given since.
    std::lock_guard<std::mutex> lock(session->m_socketLock);
    auto& sockets = session->m_sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
    return close(socket);
}

int CCurlSession::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CCurlSession*>(self)->Shut() ? 1 : 0;
}

void CCurlSession::ShutSockets() {
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_shut = true;
    for (curl_socket_t fd : m_sockets) {
        shutdown(fd, SHUT_RDWR);
    }
}

bool CCurlSession::Shut() const {
    std::lock_guard<std::mutex> lock(m_socketLock);
    return m_shut;
}

void CCurlSession::StartWatchdog() {
    if (m_watchdog.joinable() || m_timeoutSec <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_timeoutSec);
    m_watchdog = std::thread([this, deadline] {
        std::unique_lock<std::mutex> lock(m_watchLock);
        if (!m_watchWake.wait_until(lock, deadline, [this] { return m_ended; })) {
            {
                std::lock_guard<std::mutex> sockets(m_socketLock);
                m_expired = !m_shut;
            }
            ShutSockets();
        }
    });
}

void CCurlSession::StopWatchdog() {
    if (!m_watchdog.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_ended = true;
    }
    m_watchWake.notify_all();
    m_watchdog.join();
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
    StartWatchdog();
    const CURLcode code = Shut() ? CURLE_ABORTED_BY_CALLBACK : m_api->easyPerform(m_curl);
    if (code == CURLE_OK) {
        return true;
    }
    if (error != nullptr) {
        bool expired;
        bool shut;
        {
            std::lock_guard<std::mutex> lock(m_socketLock);
            expired = m_expired;
            shut = m_shut;
        }
        if (expired) {
            *error = "no answer within " + std::to_string(m_timeoutSec) + " s";
        } else if (shut) {
            *error = "the send was stopped";
        } else {
            *error = m_errorBuffer[0] != '\0' ? m_errorBuffer : m_api->easyStrerror(code);
        }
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
