// The text of one e-mail as it goes to the server: headers (Date, From, To,
// Subject, Message-ID, MIME) and a UTF-8 plain-text body in base64.
#pragma once

#include <ctime>
#include <string>

// Whether an address may go into the envelope and a header: no control
// characters (so no line break), no "<" or ">", not empty.
bool IsSafeMailAddress(const std::string& address);

// The subject as one header value: line breaks and other control characters
// folded into blanks; a subject that is not plain ASCII as RFC 2047 encoded
// words ("=?UTF-8?B?...?="), each holding whole characters, folded onto
// continuation lines.
std::string EncodeSubject(const std::string& subject);

// The Date header's value for a local time, in English whatever the locale
// ("Tue, 01 Jul 2025 12:34:56 +0200").
std::string MailDate(std::time_t when);

// The whole message, lines ended by CR LF. The addresses must be safe (see
// above); messageId is given with its angle brackets.
std::string BuildMailMessage(const std::string& from, const std::string& to,
                             const std::string& subject, const std::string& body, std::time_t when,
                             const std::string& messageId);

// A new, unique Message-ID "<time.random@host>".
std::string NewMessageId();
