// SMTP client over libcurl.
#include "ovwarn/smtplink.h"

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

    CCurlSession session("smtp,smtps", m_pAbort.get());
    session.Set(CURLOPT_URL, url.c_str());
    // STARTTLS whenever the server offers it; a server that does not still
    // gets the message, as mail servers on a local network often do not.
    session.Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    session.Set(CURLOPT_MAIL_FROM, from.c_str());
    session.SetList(CURLOPT_MAIL_RCPT, {recipient});
    if (m_auth) {
        session.Set(CURLOPT_USERNAME, m_user.c_str());
        session.Set(CURLOPT_PASSWORD, m_password.c_str());
    }
    Upload upload{&message, 0};
    session.Set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(ReadUpload));
    session.Set(CURLOPT_READDATA, static_cast<void*>(&upload));
    session.Set(CURLOPT_UPLOAD, 1L);
    session.Set(CURLOPT_INFILESIZE, static_cast<long>(message.size()));
    std::string error;
    if (!session.Perform(&error)) {
        m_lastError = UrlForLog(url) + ": " + error;
        return 0;
    }
    return 1;
}
