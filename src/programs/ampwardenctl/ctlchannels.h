// The warning channels by the words the tool knows them by ("email" for
// T_WarnDef's wt_id 3, ...), as receivers and test sends name them.
#pragma once

#include <string>

// The channel of a word; 0 for a word that names none.
int ChannelOfWord(const std::string& word);
// The word of a channel; "channel N" for one without a word.
std::string WordOfChannel(int channel);
// The words, for the help text: "pager, sms, email, telephone, webhook, command".
std::string ReceiverChannelWords();
