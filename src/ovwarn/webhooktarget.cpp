// Webhook contacts.
#include "ovwarn/webhooktarget.h"

#include <strings.h>

#include "ovwarn/curlsession.h"

namespace {

std::optional<std::size_t> FormatComma(const std::string& contact) {
    const std::size_t comma = contact.rfind(',');
    if (comma == std::string::npos || !WebhookFormatOfWord(contact.substr(comma + 1))) {
        return std::nullopt;
    }
    return comma;
}

std::size_t HostStart(const std::string& url) {
    if (strncasecmp(url.c_str(), "http://", 7) == 0) {
        return 7;
    }
    if (strncasecmp(url.c_str(), "https://", 8) == 0) {
        return 8;
    }
    return 0;
}

}  // namespace

const char* WebhookFormatWord(WebhookFormat format) {
    return format == WebhookFormat::kNtfy ? "ntfy" : "json";
}

std::optional<WebhookFormat> WebhookFormatOfWord(const std::string& word) {
    if (strcasecmp(word.c_str(), "json") == 0) {
        return WebhookFormat::kJson;
    }
    if (strcasecmp(word.c_str(), "ntfy") == 0) {
        return WebhookFormat::kNtfy;
    }
    return std::nullopt;
}

WebhookTarget ParseWebhookContact(const std::string& contact) {
    WebhookTarget target;
    target.url = contact;
    if (std::optional<std::size_t> comma = FormatComma(contact)) {
        target.url = contact.substr(0, *comma);
        target.format = *WebhookFormatOfWord(contact.substr(*comma + 1));
    }
    return target;
}

std::string WebhookContact(const WebhookTarget& target) {
    if (target.format == WebhookFormat::kJson && !FormatComma(target.url)) {
        return target.url;
    }
    return target.url + "," + WebhookFormatWord(target.format);
}

std::string WebhookUrlForLog(const std::string& contact) {
    return UrlForLog(ParseWebhookContact(contact).url);
}

bool IsWebhookUrl(const std::string& url) {
    const std::size_t host = HostStart(url);
    if (host == 0 || url.size() <= host || url[host] == '/' || url[host] == '?' ||
        url[host] == '#') {
        return false;
    }
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> NtfyEndpoint(const std::string& url) {
    const std::size_t host = HostStart(url);
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    if (host == 0 || slash == std::string::npos || slash < host || slash + 1 >= path.size()) {
        return std::nullopt;
    }
    return std::make_pair(path.substr(0, slash + 1), path.substr(slash + 1));
}
