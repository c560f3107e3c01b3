// The sample formats a voice modem takes, and which one to ask for: the
// modem lists its compression methods in the reply to "AT+VSM=?" (one per
// line: its number, its quoted name, then details), and the announcer picks
// the first it can produce, in the order 8-bit unsigned linear, mu-law,
// A-law, 8-bit signed linear, always at 8000 samples a second.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class VoiceEncoding { kUnsigned8, kMuLaw, kALaw, kSigned8 };

struct VoiceFormat {
    int method = 0;  // the modem's number for it, for "AT+VSM=<method>,8000"
    VoiceEncoding encoding = VoiceEncoding::kUnsigned8;
    int rate = 8000;
};

// The chosen format among the reply lines of "AT+VSM=?"; nullopt when the
// modem offers none of the four.
std::optional<VoiceFormat> ChooseVoiceFormat(const std::vector<std::string>& methods);

// The command that selects it.
std::string SelectCommand(const VoiceFormat& format);
