// One libcurl transfer per object. libcurl (and through it TLS) is loaded
// and initialised only when the first message goes out: a service whose
// e-mail and web-gateway channels stay idle never maps the library or its
// forty-odd dependencies, nor pays for their set-up.
//
// The time-out of the settings bounds the transfer as a whole, from the
// start of Perform to the end of the destructor: libcurl's own waits for a
// server's answer (the end of an SMTP message's data, the QUIT on close)
// last up to two minutes each, so when the time is up the session shuts its
// sockets, and every wait inside the library ends at once. Abort (through
// CSendAbort) does the same from another thread.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CurlApi;
class CSendAbort;

class CCurlSession {
public:
    // Loads libcurl once per process (on first use) and makes an easy
    // handle with the options every transfer of ours shares: no signals, the
    // time-out of the settings for connecting and for the whole exchange,
    // certificates and host names checked (against WARNING "cafile" when
    // set), only the given protocols, for redirects too. abort (may be
    // null; it must outlive the session) ends the transfer when aborted.
    explicit CCurlSession(const char* protocols, CSendAbort* abort = nullptr);
    // Closes the transfer (libcurl's cleanup, an SMTP QUIT among it) within
    // what is left of the time-out.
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
    static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int CloseSocket(void* self, curl_socket_t socket);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Shuts every socket of the transfer (the descriptors stay open: the
    // library closes them) and refuses new ones. Any thread.
    void ShutSockets();
    bool Shut() const;
    // The watchdog thread: shuts the sockets at the deadline unless the
    // session has ended.
    void StartWatchdog();
    void StopWatchdog();

    const CurlApi* m_api = nullptr;
    CURL* m_curl = nullptr;
    std::vector<curl_slist*> m_lists;
    std::string m_loadError;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    long m_timeoutSec = 0;

    CSendAbort* m_pAbort = nullptr;
    int m_abortId = 0;
    mutable std::mutex m_socketLock;
    std::vector<curl_socket_t> m_sockets;
    bool m_shut = false;     // the sockets were shut: no new one is opened
    bool m_expired = false;  // by the deadline (not by an abort)

    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    bool m_ended = false;
    std::thread m_watchdog;
};

// url without any "user:password@" part and without its path, for a log
// line.
std::string UrlForLog(const std::string& url);
