// Composing e-mail messages.
#include "ovwarn/mailmessage.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "ovapi/utf8cut.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Body lines end in CR LF, whatever the text used.
std::string CanonicalLines(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 16);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < body.size() && body[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The host part of a Message-ID: only what a domain name may hold.
std::string HostForId() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
        return "localhost";
    }
    std::string out;
    for (const char* p = host; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.') {
            out += c;
        }
    }
    return out.empty() ? "localhost" : out;
}

}  // namespace

bool IsSafeMailAddress(const std::string& address) {
    if (address.empty()) {
        return false;
    }
    for (const char c : address) {
        if (IsControl(static_cast<unsigned char>(c)) || c == '<' || c == '>') {
            return false;
        }
    }
    return true;
}

std::string EncodeSubject(const std::string& subject) {
    std::string flat;
    bool ascii = true;
    for (const char c : subject) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (IsControl(u)) {
            if (!flat.empty() && flat.back() != ' ') {
                flat += ' ';
            }
            continue;
        }
        ascii = ascii && u < 0x80;
        flat += c;
    }
    while (!flat.empty() && flat.back() == ' ') {
        flat.pop_back();
    }
    // A plain subject that looks like an encoded word would be decoded by
    // the reader: encode it too.
    if (ascii && flat.find("=?") == std::string::npos) {
        return flat;
    }
    // 45 bytes make 60 base64 characters: with "=?UTF-8?B?" and "?=" each
    // word stays within 75 characters.
    constexpr std::size_t kChunk = 45;
    std::string out;
    std::string_view rest(flat);
    while (!rest.empty()) {
        std::size_t take = Utf8CutLength(rest, kChunk);
        if (take == 0) {
            take = rest.size() < kChunk ? rest.size() : kChunk;  // not UTF-8: bytes as they are
        }
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + Base64(std::string(rest.substr(0, take))) + "?=";
        rest.remove_prefix(take);
    }
    return out;
}

std::string MailDate(std::time_t when) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    localtime_r(&when, &local);
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string BuildMailMessage(const std::string& from, const std::string& to,
                             const std::string& subject, const std::string& body, std::time_t when,
                             const std::string& messageId) {
    std::string m;
    m += "Date: " + MailDate(when) + "\r\n";
    m += "From: <" + from + ">\r\n";
    m += "To: <" + to + ">\r\n";
    m += "Subject: " + EncodeSubject(subject) + "\r\n";
    m += "Message-ID: " + messageId + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    const std::string encoded = Base64(CanonicalLines(body));
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        m += encoded.substr(i, 76) + "\r\n";
    }
    return m;
}

std::string NewMessageId() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char text[64];
    std::snprintf(text, sizeof text, "%llx.%016llx",
                  static_cast<unsigned long long>(std::time(nullptr)),
                  static_cast<unsigned long long>(random()));
    return "<" + std::string(text) + "@" + HostForId() + ">";
}
