// The contact of a webhook receiver: the URL the event is posted to, and
// the body's format. Stored as the URL alone for plain JSON, or as the URL
// followed by "," and the format's word ("https://ntfy.example/ups,ntfy"),
// as a pager's contact carries its code after a comma. A URL that itself
// ends in ",json" or ",ntfy" is stored with ",json" after it, so that the
// contact always reads back as it was written.
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"

enum class WebhookFormat { kJson, kNtfy };

struct AW_EXPORT WebhookTarget {
    std::string url;
    WebhookFormat format = WebhookFormat::kJson;
};

// "json" or "ntfy".
AW_EXPORT const char* WebhookFormatWord(WebhookFormat format);
// The format of a word ("json", "ntfy", any case); nullopt for another.
AW_EXPORT std::optional<WebhookFormat> WebhookFormatOfWord(const std::string& word);

AW_EXPORT WebhookTarget ParseWebhookContact(const std::string& contact);
AW_EXPORT std::string WebhookContact(const WebhookTarget& target);

// Whether url is one a webhook is posted to: http:// or https://, a host,
// no blank or control character.
AW_EXPORT bool IsWebhookUrl(const std::string& url);

// The contact's URL for a log line: without its credentials and its path.
AW_EXPORT std::string WebhookUrlForLog(const std::string& contact);

// Where an ntfy message for a topic URL ("https://ntfy.example/alerts")
// goes: the JSON publish endpoint (the URL up to its last "/") and the
// topic (the last path segment); nullopt when the URL names no topic.
AW_EXPORT std::optional<std::pair<std::string, std::string>> NtfyEndpoint(const std::string& url);
