// SMTP client over libcurl.
#include "ovwarn/smtplink.h"

#include <curl/curl.h>
#include <string.h>

#include <cstring>
#include <ctime>

#include "ovwarn/curlsession.h"
#include "ovwarn/mailmessage.h"

namespace {

struct Upload {
    const std::string* text;
    std::size_t sent;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    Upload* upload = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    const std::size_t left = upload->text->size() - upload->sent;
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->text->data() + upload->sent, n);
    upload->sent += n;
    return n;
}

void Wipe(std::string& secret) {
    if (!secret.empty()) {
        explicit_bzero(secret.data(), secret.size());
    }
    secret.clear();
}

}  // namespace

CSmtpLink::CSmtpLink(const char* defaultFrom) : m_defaultFrom(defaultFrom ? defaultFrom : "") {}

CSmtpLink::~CSmtpLink() {
    Wipe(m_password);
}

void CSmtpLink::SetLocaAddress(const char* mailbox) {
    m_mailbox = mailbox != nullptr ? mailbox : "";
}

void CSmtpLink::SetSmtpServer(const char* server, const char* user, const char* password) {
    m_server = server != nullptr ? server : "";
    m_auth = user != nullptr && user[0] != '\0';
    m_user = m_auth ? user : "";
    Wipe(m_password);
    if (m_auth && password != nullptr) {
        m_password = password;
    }
}

int CSmtpLink::SendTo(const char* to, const char* subject, const char* body,
                      const char* attachment) {
    m_lastError.clear();
    const std::string from = m_mailbox.empty() ? m_defaultFrom : m_mailbox;
    const std::string recipient = to != nullptr ? to : "";
    if (attachment != nullptr) {
        m_lastError = "attachments are not supported";
        return 0;
    }
    if (!IsSafeMailAddress(recipient)) {
        m_lastError = "the receiver's address is empty or holds a control character, < or >";
        return 0;
    }
    if (!IsSafeMailAddress(from)) {
        m_lastError = "the sender mailbox is empty or holds a control character, < or >";
        return 0;
    }
    if (m_server.empty()) {
        m_lastError = "no mail server is set";
        return 0;
    }
    const std::string url =
        m_server.find("://") == std::string::npos ? "smtp://" + m_server : m_server;
    const std::string message =
        BuildMailMessage(from, recipient, subject != nullptr ? subject : "",
                         body != nullptr ? body : "", std::time(nullptr), NewMessageId());

    CCurlSession session("smtp,smtps");
    CURL* curl = session.Handle();
    if (curl == nullptr) {
        m_lastError = "libcurl could not be initialised";
        return 0;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // STARTTLS whenever the server offers it; a server that does not still
    // gets the message, as mail servers on a local network often do not.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* recipients = curl_slist_append(nullptr, recipient.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    if (m_auth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    }
    Upload upload{&message, 0};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    std::string error;
    const bool ok = session.Perform(&error);
    curl_slist_free_all(recipients);
    if (!ok) {
        m_lastError = UrlForLog(url) + ": " + error;
        return 0;
    }
    return 1;
}
