// Choosing the voice modem's sample format.
#include "voiceformat.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The encoding a method's name stands for; nullopt for one we cannot make.
// A V.253 line gives the bits per sample after the name; anything but 8 is
// another method.
std::optional<VoiceEncoding> EncodingOf(const std::string& name, const std::string& rest) {
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0])) &&
        std::atoi(rest.c_str()) != 8) {
        return std::nullopt;
    }
    if (Has(name, "ULAW") || Has(name, "U-LAW") || Has(name, "G.711U") || Has(name, "G711U")) {
        return VoiceEncoding::kMuLaw;
    }
    if (Has(name, "ALAW") || Has(name, "A-LAW") || Has(name, "G.711A") || Has(name, "G711A")) {
        return VoiceEncoding::kALaw;
    }
    if (Has(name, "16") || Has(name, "ADPCM") || Has(name, "4-BIT") || Has(name, "2-BIT")) {
        return std::nullopt;
    }
    if (Has(name, "UNSIGNED") || Has(name, "8-BIT LINEAR") || Has(name, "8 BIT LINEAR")) {
        return VoiceEncoding::kUnsigned8;
    }
    if (Has(name, "SIGNED PCM") || Has(name, "8-BIT SIGNED")) {
        return VoiceEncoding::kSigned8;
    }
    return std::nullopt;
}

int Rank(VoiceEncoding e) {
    switch (e) {
        case VoiceEncoding::kUnsigned8:
            return 0;
        case VoiceEncoding::kMuLaw:
            return 1;
        case VoiceEncoding::kALaw:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

std::optional<VoiceFormat> ChooseVoiceFormat(const std::vector<std::string>& methods) {
    std::optional<VoiceFormat> best;
    for (const std::string& line : methods) {
        // <number>,"<name>"[,<details>]
        char* end = nullptr;
        const long method = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str() || *end != ',') {
            continue;
        }
        const std::string after(end + 1);
        const std::size_t open = after.find('"');
        const std::size_t close = open == std::string::npos ? open : after.find('"', open + 1);
        if (open != 0 || close == std::string::npos) {
            continue;
        }
        const std::string name = Upper(after.substr(1, close - 1));
        std::string rest = after.substr(close + 1);
        if (!rest.empty() && rest[0] == ',') {
            rest.erase(0, 1);
        }
        std::optional<VoiceEncoding> encoding = EncodingOf(name, rest);
        if (encoding && (!best || Rank(*encoding) < Rank(best->encoding))) {
            best = VoiceFormat{static_cast<int>(method), *encoding, 8000};
        }
    }
    return best;
}

std::string SelectCommand(const VoiceFormat& format) {
    return "AT+VSM=" + std::to_string(format.method) + "," + std::to_string(format.rate);
}
