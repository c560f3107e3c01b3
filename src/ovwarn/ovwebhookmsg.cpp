// Webhook posts over libcurl.
#include "ovwarn/ovwebhookmsg.h"

#include "ovwarn/curlsession.h"
#include "ovwarn/sendabort.h"

namespace {

// The answer is not needed; keep the transfer from printing it.
size_t DiscardBody(char* /*data*/, size_t size, size_t count, void* /*user*/) {
    return size * count;
}

}  // namespace

int COvWebhookMsg::SendMsg(const std::string& contact, const WarnFacts& facts) {
    m_status = 0;
    m_lastError.clear();
    const WebhookTarget target = ParseWebhookContact(contact);
    if (!IsWebhookUrl(target.url)) {
        m_lastError = "not an http:// or https:// address";
        return 0;
    }
    std::string url = target.url;
    std::string body;
    if (target.format == WebhookFormat::kNtfy) {
        const auto endpoint = NtfyEndpoint(target.url);
        if (!endpoint) {
            m_lastError = UrlForLog(target.url) + ": the address names no ntfy topic";
            return 0;
        }
        url = endpoint->first;
        body = NtfyJson(facts, endpoint->second);
    } else {
        body = WarnFactsJson(facts);
    }
    CCurlSession session("http,https", m_pAbort.get());
    session.Set(CURLOPT_URL, url.c_str());
    session.Set(CURLOPT_POST, 1L);
    session.Set(CURLOPT_POSTFIELDS, body.c_str());
    session.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // A redirected POST would lose its body; the address is to be fixed.
    session.Set(CURLOPT_FOLLOWLOCATION, 0L);
    session.Set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(DiscardBody));
    session.SetList(CURLOPT_HTTPHEADER,
                    {"Content-Type: application/json", "User-Agent: Ampwarden"});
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
