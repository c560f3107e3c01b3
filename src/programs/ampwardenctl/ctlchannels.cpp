// The channels' words.
#include "ctlchannels.h"

#include "gwconfig/warnchannels.h"

namespace {

struct ChannelWord {
    int channel;
    const char* word;
};

// The receivers' channels first, in the dialog's order.
constexpr ChannelWord kWords[] = {
    {kChannelPager, "pager"},     {kChannelSms, "sms"},           {kChannelEmail, "email"},
    {kChannelVoice, "telephone"}, {kChannelWebhook, "webhook"},   {kChannelCommand, "command"},
    {kChannelSound, "sound"},     {kChannelNetMessage, "netmsg"}, {kChannelPopup, "popup"},
};

constexpr int kReceiverChannels = 6;

}  // namespace

int ChannelOfWord(const std::string& word) {
    for (const ChannelWord& w : kWords) {
        if (word == w.word) {
            return w.channel;
        }
    }
    return 0;
}

std::string WordOfChannel(int channel) {
    for (const ChannelWord& w : kWords) {
        if (channel == w.channel) {
            return w.word;
        }
    }
    return "channel " + std::to_string(channel);
}

std::string ReceiverChannelWords() {
    std::string text;
    for (int i = 0; i < kReceiverChannels; ++i) {
        text += std::string(i > 0 ? ", " : "") + kWords[i].word;
    }
    return text;
}
